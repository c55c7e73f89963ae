// The compact protocol and the footer and page headers made with it,
// against bytes worked out by hand from the protocol's description.
#include <gtest/gtest.h>

#include <string>

#include "parquet/metadata.h"
#include "parquet/thrift.h"

namespace {

std::string Hex(const std::string& s) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

TEST(ParquetCompact, FieldsListsAndStructs) {
  std::string out;
  parquet::CompactWriter w(out);
  w.I64(1, 300);   // 16: delta 1, i64; zigzag 600 as a varint: d8 04
  w.I32(20, -1);   // a delta above 15: the type alone (05), then the id zigzagged (28), then 01
  w.Bool(21, true);   // the value in the type: 11
  w.Bool(22, false);  // 12
  w.BeginStruct(23);  // 1c, and ids start again from 0 inside
  w.I32(1, 0);        // 15 00
  w.EndStruct();      // 00
  w.I16(24, -2);      // back to 23 outside: delta 1, i16: 14 03
  w.BeginList(25, parquet::CompactWriter::kI32, 15);  // 19, then f5 and the size 0f
  for (int i = 0; i < 15; ++i) w.ListI32(i - 7);  // zigzag: 0d 0b 09 07 05 03 01 00 02 04 06 08 0a 0c 0e
  w.Binary(26, "hi");  // 18 02 68 69
  w.EndStruct();       // 00
  EXPECT_EQ(Hex(out),
            "16 d8 04 05 28 01 11 12 1c 15 00 00 14 03 19 f5 0f "
            "0d 0b 09 07 05 03 01 00 02 04 06 08 0a 0c 0e 18 02 68 69 00");
}

TEST(ParquetCompact, FooterOfOneColumnAndNoRowGroup) {
  parquet::ColumnDef a;
  a.name = "a";
  a.physical = parquet::Physical::kInt32;
  std::string out;
  parquet::PutFooter({a}, {}, 0, "x", out);
  EXPECT_EQ(Hex(out),
            // version 2
            "15 04 "
            // schema: a list of two structs
            "19 2c "
            // the root: name "schema" (field 4), num_children 1 (field 5)
            "48 06 73 63 68 65 6d 61 15 02 00 "
            // the column: type INT32 (1), repetition OPTIONAL (field 3), name "a"
            "15 02 25 02 18 01 61 00 "
            // num_rows 0; row groups: an empty list of structs
            "16 00 19 0c "
            // created_by "x" (field 6)
            "28 01 78 "
            // column orders (field 7): one ColumnOrder holding TYPE_ORDER, both empty
            "19 1c 1c 00 00 "
            "00");
}

TEST(ParquetCompact, FooterOfTypesAndAChunk) {
  parquet::ColumnDef t;
  t.name = "t";
  t.physical = parquet::Physical::kInt64;
  t.annotation = parquet::Annotation::kTimestampMillis;
  parquet::ColumnDef d;
  d.name = "d";
  d.physical = parquet::Physical::kFixedBytes;
  d.fixedLength = 9;
  d.annotation = parquet::Annotation::kDecimal;
  d.precision = 19;
  d.scale = 4;
  parquet::ChunkRecord c;
  c.physical = parquet::Physical::kInt64;
  c.encodings = {parquet::Encoding::kRle, parquet::Encoding::kPlain};
  c.path = "t";
  c.codec = parquet::Codec::kZstd;
  c.values = 3;
  c.uncompressedSize = 40;
  c.compressedSize = 30;
  c.dataPageOffset = 4;
  c.statistics.nullCount = 1;
  c.statistics.hasMinMax = true;
  c.statistics.min = "m";
  c.statistics.max = "M";
  parquet::GroupRecord g;
  g.rows = 3;
  g.fileOffset = 4;
  g.chunks = {c, c};
  g.chunks[1].path = "d";
  g.chunks[1].physical = parquet::Physical::kFixedBytes;
  g.chunks[1].statistics.hasMinMax = false;
  std::string out;
  parquet::PutFooter({t, d}, {g}, 3, "", out);
  EXPECT_EQ(Hex(out),
            "15 04 19 3c "
            "48 06 73 63 68 65 6d 61 15 04 00 "
            // t: INT64, OPTIONAL, "t", no converted type (it would mean UTC), then
            // logicalType (field 10) TIMESTAMP (8) { isAdjustedToUTC false, unit { MILLIS {} } }
            "15 04 25 02 18 01 74 "
            "6c 8c 12 1c 1c 00 00 00 00 00 "
            // d: FIXED_LEN_BYTE_ARRAY (7) of 9, OPTIONAL, "d", DECIMAL (5), scale 4, precision 19,
            // logicalType DECIMAL (5) { scale 4, precision 19 }
            "15 0e 15 12 15 02 18 01 64 25 0a 15 08 15 26 "
            "2c 5c 15 08 15 26 00 00 00 "
            // num_rows 3; one row group
            "16 06 19 1c "
            // its columns: two ColumnChunks
            "19 2c "
            // file_offset 4, meta_data: type INT64, encodings [RLE, PLAIN], path ["t"], ZSTD,
            // 3 values, 40 and 30 bytes, data page at 4, statistics { null_count 1, max "M", min "m" }
            "26 08 1c 15 04 19 25 06 00 19 18 01 74 15 0c 16 06 16 50 16 3c 26 08 "
            "3c 36 02 28 01 4d 18 01 6d 00 00 00 "
            // the second: FIXED_LEN_BYTE_ARRAY, path ["d"], statistics of the null count alone
            "26 08 1c 15 0e 19 25 06 00 19 18 01 64 15 0c 16 06 16 50 16 3c 26 08 "
            "3c 36 02 00 00 00 "
            // total_byte_size 80, num_rows 3, file_offset 4, total_compressed_size 60, ordinal 0
            "16 a0 01 16 06 26 08 16 78 14 00 00 "
            // no created_by; column orders for both columns
            "39 2c 1c 00 00 1c 00 00 "
            "00");
}

TEST(ParquetCompact, PageHeaders) {
  parquet::PageHeader data;
  data.uncompressedSize = 10;
  data.compressedSize = 10;
  data.values = 3;
  data.encoding = parquet::Encoding::kRleDictionary;
  std::string out;
  parquet::PutPageHeader(data, out);
  // DATA_PAGE, 10, 10, data_page_header (field 5) { 3 values, RLE_DICTIONARY, levels RLE, RLE }
  EXPECT_EQ(Hex(out), "15 00 15 14 15 14 2c 15 06 15 10 15 06 15 06 00 00");
  parquet::PageHeader dictionary;
  dictionary.type = parquet::PageType::kDictionary;
  dictionary.uncompressedSize = 300;
  dictionary.compressedSize = 7;
  dictionary.values = 2;
  out.clear();
  parquet::PutPageHeader(dictionary, out);
  // DICTIONARY_PAGE, 300 (zigzag 600: d8 04), 7, dictionary_page_header (field 7) { 2, PLAIN }
  EXPECT_EQ(Hex(out), "15 04 15 d8 04 15 0e 4c 15 04 15 00 00 00");
}

}  // namespace
