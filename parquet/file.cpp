// The file: its magic, its row groups one after the other, its footer.
#include <utility>

#include "parquet/column.h"
#include "parquet/compress.h"
#include "parquet/encoding.h"
#include "parquet/metadata.h"
#include "parquet/parquet.h"

namespace parquet {

namespace {

constexpr char kMagic[] = "PAR1";

}  // namespace

struct FileWriter::RowGroupRecord : GroupRecord {};

FileWriter::FileWriter(std::vector<ColumnDef> columns, Settings settings, Output& out)
    : columns_(std::move(columns)),
      settings_(std::move(settings)),
      out_(out),
      compressor_(std::make_unique<Compressor>(settings_.codec, settings_.zstdLevel)) {
  for (const ColumnDef& c : columns_) chunks_.push_back(std::make_unique<ColumnChunk>(c, settings_, *compressor_));
}

FileWriter::~FileWriter() = default;

bool FileWriter::Put(const char* data, std::size_t size) {
  if (!error_.empty()) return false;
  if (!out_.Write(data, size)) {
    error_ = "the output could not be written";
    return false;
  }
  position_ += size;
  return true;
}

bool FileWriter::WriteRow(const Cell* cells) {
  if (!error_.empty()) return false;
  if (position_ == 0 && !Put(kMagic, 4)) return false;
  if (groupRows_ > 0) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < chunks_.size(); ++i) bytes += chunks_[i]->Bytes() + chunks_[i]->Growth(cells[i]);
    if (bytes > settings_.rowGroupBytes && !FlushRowGroup()) return false;
  }
  for (std::size_t i = 0; i < chunks_.size(); ++i) {
    if (!chunks_[i]->Add(cells[i])) {
      error_ = chunks_[i]->Error();
      return false;
    }
  }
  ++groupRows_;
  ++rows_;
  return true;
}

bool FileWriter::FlushRowGroup() {
  RowGroupRecord group;
  group.rows = static_cast<std::int64_t>(groupRows_);
  group.fileOffset = static_cast<std::int64_t>(position_);
  for (auto& chunk : chunks_) {
    ChunkRecord record;
    if (!chunk->Close(static_cast<std::int64_t>(position_), &record)) {
      error_ = chunk->Error();
      return false;
    }
    const std::string& dictionary = chunk->DictionaryPage();
    const std::string& pages = chunk->DataPages();
    if (!Put(dictionary.data(), dictionary.size()) || !Put(pages.data(), pages.size())) return false;
    group.chunks.push_back(std::move(record));
    chunk->Reset();
  }
  groups_.push_back(std::move(group));
  groupRows_ = 0;
  return true;
}

std::vector<FileWriter::GroupSummary> FileWriter::Groups() const {
  std::vector<GroupSummary> out;
  for (const RowGroupRecord& g : groups_) {
    GroupSummary s;
    s.rows = static_cast<std::uint64_t>(g.rows);
    for (const ChunkRecord& c : g.chunks) s.bytes += static_cast<std::uint64_t>(c.uncompressedSize);
    out.push_back(s);
  }
  return out;
}

bool FileWriter::Finish() {
  if (!error_.empty()) return false;
  if (position_ == 0 && !Put(kMagic, 4)) return false;
  if (groupRows_ > 0 && !FlushRowGroup()) return false;
  std::vector<GroupRecord> groups(groups_.begin(), groups_.end());
  std::string footer;
  PutFooter(columns_, groups, static_cast<std::int64_t>(rows_), settings_.createdBy, footer);
  PutLittle32(footer, static_cast<std::uint32_t>(footer.size()));
  footer.append(kMagic, 4);
  return Put(footer.data(), footer.size());
}

}  // namespace parquet
