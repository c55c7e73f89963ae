// parquet: the file's own description. Owns the page headers and the
// footer (schema, row groups, column chunks, statistics) as the format
// defines them, and their encoding in the compact protocol. Calls the
// compact protocol; called by the column chunks and the file writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parquet/parquet.h"

namespace parquet {

// The encodings, numbered as the format numbers them.
enum class Encoding : std::uint8_t { kPlain = 0, kRle = 3, kRleDictionary = 8 };

enum class PageType : std::uint8_t { kData = 0, kDictionary = 2 };

struct PageHeader {
  PageType type = PageType::kData;
  std::int32_t uncompressedSize = 0;
  std::int32_t compressedSize = 0;
  std::int32_t values = 0;
  Encoding encoding = Encoding::kPlain;  // of the values; levels are RLE
};

struct Statistics {
  std::int64_t nullCount = 0;
  bool hasMinMax = false;
  std::string min, max;  // plain encoding, without a length
};

struct ChunkRecord {
  Physical physical = Physical::kByteArray;
  std::vector<Encoding> encodings;
  std::string path;
  Codec codec = Codec::kNone;
  std::int64_t values = 0;  // nulls included
  std::int64_t uncompressedSize = 0;
  std::int64_t compressedSize = 0;
  std::int64_t dataPageOffset = 0;
  std::int64_t dictionaryPageOffset = -1;  // -1: none
  Statistics statistics;
};

struct GroupRecord {
  std::vector<ChunkRecord> chunks;
  std::int64_t rows = 0;
  std::int64_t fileOffset = 0;
};

void PutPageHeader(const PageHeader& h, std::string& out);
void PutFooter(const std::vector<ColumnDef>& columns, const std::vector<GroupRecord>& groups,
               std::int64_t rows, const std::string& createdBy, std::string& out);

}  // namespace parquet
