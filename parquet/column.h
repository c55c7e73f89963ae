// parquet: one column's chunk of a row group. Owns the values of the
// page being filled (definition levels, then plain values or dictionary
// indices), the pages already made (compressed, with their headers), the
// dictionary and when to give it up, and the chunk's statistics. Calls
// the encodings, the dictionary, the compressor and the metadata; called
// by the file writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "parquet/compress.h"
#include "parquet/dictionary.h"
#include "parquet/metadata.h"
#include "parquet/parquet.h"

namespace parquet {

class ColumnChunk {
 public:
  ColumnChunk(const ColumnDef& column, const Settings& settings, Compressor& compressor);

  // The most bytes before compression that adding `c` could cost.
  std::size_t Growth(const Cell& c) const;
  // The most bytes before compression the chunk would take if it ended now.
  std::size_t Bytes() const;
  // False when a page could not be made (Error says why).
  bool Add(const Cell& c);
  // Ends the chunk, which will stand in the file at `at`: its last page,
  // its dictionary page (in `dictionaryPage`, written before the data
  // pages) and its description.
  bool Close(std::int64_t at, ChunkRecord* record);
  const std::string& DictionaryPage() const { return dictionaryPage_; }
  const std::string& DataPages() const { return pages_; }
  // Empty, for the next row group.
  void Reset();
  const std::string& Error() const { return error_; }

 private:
  std::size_t PlainSize(const Cell& c) const;
  std::string_view Key(const Cell& c, char* scratch) const;
  void PutPlain(const Cell& c);
  void Observe(const Cell& c);
  bool EndPage();
  bool PutPage(PageHeader header, std::string_view body, std::string& to);
  bool DictionaryPays() const;
  bool FirstPagePays() const;
  void DropDictionary();
  Statistics Finished() const;

  const ColumnDef& column_;
  const Settings& settings_;
  Compressor& compressor_;
  bool useDictionary_;

  // The page being filled.
  std::vector<std::uint8_t> levels_;
  std::vector<std::uint32_t> indices_;
  std::string plain_;
  std::uint64_t bits_ = 0;  // booleans not yet a whole byte of plain_
  int bitCount_ = 0;
  std::size_t pagePlainBytes_ = 0;

  // The chunk.
  Dictionary dictionary_;
  bool dictionaryMode_;
  bool dictionaryUsed_ = false, plainUsed_ = false;
  std::size_t chunkPlainBytes_ = 0;  // of the values in dictionary pages
  std::size_t chunkIndexBytes_ = 0;
  std::string pages_;
  std::string dictionaryPage_;
  std::int64_t uncompressed_ = 0, compressed_ = 0;
  std::int64_t values_ = 0, nulls_ = 0;

  // Statistics.
  bool seen_ = false;
  bool tooLong_ = false;
  std::int64_t minInt_ = 0, maxInt_ = 0;
  double minReal_ = 0, maxReal_ = 0;
  std::string minBytes_, maxBytes_;

  std::string& body_;  // the compressor's page buffer
  std::string header_;
  std::string error_;
};

}  // namespace parquet
