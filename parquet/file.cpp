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

// What the columns' pages and dictionaries may hold together, besides the
// row group's compressed pages: a column holds about 1.25 times its page
// (levels and values) and 10 times its dictionary (the values, their
// places and the table that finds them). A table of many columns gets
// smaller pages and dictionaries, so that memory stays flat however wide
// the table.
constexpr std::size_t kPagesTogether = std::size_t{24} << 20;
constexpr std::size_t kDictionariesTogether = std::size_t{4} << 20;
constexpr std::size_t kLeastPage = std::size_t{32} << 10;
constexpr std::size_t kLeastDictionary = std::size_t{16} << 10;

std::size_t Shared(std::size_t together, std::size_t columns, std::size_t least, std::size_t most) {
  std::size_t each = together / (columns > 0 ? columns : 1);
  return each < least ? least : each > most ? most : each;
}

Settings Scaled(Settings s, std::size_t columns) {
  s.pageBytes = Shared(kPagesTogether, columns, kLeastPage < s.pageBytes ? kLeastPage : s.pageBytes, s.pageBytes);
  s.mostDictionaryBytes = Shared(kDictionariesTogether, columns,
                                 kLeastDictionary < s.mostDictionaryBytes ? kLeastDictionary : s.mostDictionaryBytes,
                                 s.mostDictionaryBytes);
  // A page of booleans holds eight values a byte: its levels are bounded
  // by its count of values.
  if (s.mostPageValues > s.pageBytes) s.mostPageValues = s.pageBytes;
  return s;
}

}  // namespace

struct FileWriter::RowGroupRecord : GroupRecord {};

FileWriter::FileWriter(std::vector<ColumnDef> columns, Settings settings, Output& out)
    : columns_(std::move(columns)),
      settings_(Scaled(std::move(settings), columns_.size())),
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
