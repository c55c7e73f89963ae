// How the writer cuts a column into pages and a file into row groups,
// when it keeps a dictionary, and the statistics it gives each chunk.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "parquet/column.h"
#include "parquet/compress.h"
#include "parquet/parquet.h"

namespace {

using parquet::Cell;

// A default Cell stands for null in these tests, so a value has to clear the flag. Booleans go
// through the integer too.
Cell Int(std::int64_t v) {
  Cell c;
  c.null = false;
  c.integer = v;
  return c;
}

Cell Text(std::string_view s) {
  Cell c;
  c.null = false;
  c.bytes = s;
  return c;
}

// A reader of just enough of the compact protocol to walk page headers:
// each header's type, sizes and value count.
struct Header {
  // A data page has type 0, so -1 tells a header without a type field from a real one.
  int type = -1, uncompressed = 0, compressed = 0, values = 0;
};

// Keeps a reference to the pages, which must outlive the reader. Reads go through at(), so a
// header cut short throws instead of running past the end.
class HeaderReader {
 public:
  explicit HeaderReader(const std::string& b) : b_(b) {}
  bool AtEnd() const { return at_ >= b_.size(); }
  Header Next() {
    Header h;
    // Field ids start again in a nested struct, so the depth tells them apart: id 1 is the page
    // type at depth 0 and the value count at depth 1, for data and dictionary pages alike. Deeper
    // structs, such as statistics, are walked but not kept.
    Struct([&](int id, int type, int depth, std::int64_t v) {
      if (depth == 0 && id == 1) h.type = static_cast<int>(v);
      if (depth == 0 && id == 2) h.uncompressed = static_cast<int>(v);
      if (depth == 0 && id == 3) h.compressed = static_cast<int>(v);
      if (depth == 1 && id == 1) h.values = static_cast<int>(v);
      (void)type;
    }, 0);
    at_ += static_cast<std::size_t>(h.compressed);  // past the page's body
    return h;
  }

 private:
  std::uint64_t Varint() {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
      auto c = static_cast<unsigned char>(b_.at(at_++));
      v |= std::uint64_t{c & 0x7fu} << shift;
      if ((c & 0x80) == 0) return v;
    }
  }
  // The low bit carries the sign: 4 reads as 2, and 3 as 1 ^ -1 = -2.
  std::int64_t Zigzag() {
    std::uint64_t u = Varint();
    return static_cast<std::int64_t>(u >> 1) ^ -static_cast<std::int64_t>(u & 1);
  }
  // Reads fields up to the zero byte that ends a struct and hands the integers to seen. Nested
  // structs are walked by recursion, which leaves the position just after them.
  template <typename F>
  void Struct(F&& seen, int depth) {
    int last = 0;
    while (true) {
      auto c = static_cast<unsigned char>(b_.at(at_++));
      if (c == 0) return;
      int type = c & 15;
      // The high four bits hold the step from the previous id: 0x15 after id 0 is field 1 of type
      // 5. A step of zero means that the id itself follows.
      int id = (c >> 4) != 0 ? last + (c >> 4) : static_cast<int>(Zigzag());
      last = id;
      if (type == 12) {
        Struct(seen, depth + 1);
      } else if (type == 5 || type == 6) {
        seen(id, type, depth, Zigzag());
      } else if (type == 8) {
        // The right side is evaluated first, so the length is added to the position after its own
        // bytes, not before them.
        at_ += Varint();
      } else if (type != 1 && type != 2) {
        // Without a rule to skip this type the position can't be trusted any more, so the walk of
        // this struct ends. Types 1 and 2 are booleans, whose value is the type itself, with no
        // bytes to pass.
        ADD_FAILURE() << "type " << type << " in a page header";
        return;
      }
    }
  }

  const std::string& b_;
  std::size_t at_ = 0;
};

std::vector<Header> Headers(const std::string& pages) {
  std::vector<Header> out;
  HeaderReader r(pages);
  while (!r.AtEnd()) out.push_back(r.Next());
  return out;
}

// Members are initialised in the order they are declared: the compressor needs the settings, and
// the chunk needs the definition, the settings and the compressor. Moving one above what it uses
// would hand over an object not yet built.
struct Chunk {
  explicit Chunk(parquet::ColumnDef s, parquet::Settings t = {}) : def(std::move(s)), settings(std::move(t)) {}
  parquet::ColumnDef def;
  parquet::Settings settings;
  parquet::Compressor compressor{settings.codec, settings.zstdLevel};
  parquet::ColumnChunk chunk{def, settings, compressor};
  parquet::ChunkRecord record;
  // The chunk is placed at file offset 100, so the page offsets in the record count from there. A
  // failed assertion leaves this function but not the test that called it.
  void Close() { ASSERT_TRUE(chunk.Close(100, &record)) << chunk.Error(); }
};

parquet::ColumnDef Def(parquet::Physical p, parquet::Annotation a = parquet::Annotation::kNone, int fixed = 0) {
  parquet::ColumnDef s;
  s.name = "c";
  s.physical = p;
  s.annotation = a;
  s.fixedLength = fixed;
  return s;
}

bool Has(const parquet::ChunkRecord& r, parquet::Encoding e) {
  for (parquet::Encoding x : r.encodings) {
    if (x == e) return true;
  }
  return false;
}

// Every tenth value from the first is null and takes no room among the plain values. A page of 278
// values holds 28 nulls and 250 numbers, 1000 bytes; three such pages leave 166 values for the
// fourth.
TEST(ParquetLayout, PagesEndAtTheirSizeInPlainForm) {
  parquet::Settings settings;
  settings.codec = parquet::Codec::kNone;
  settings.pageBytes = 1000;
  Chunk c(Def(parquet::Physical::kInt32), settings);
  // 1000 distinct values: no dictionary pays; 250 of four bytes fill a page.
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(c.chunk.Add(i % 10 == 0 ? Cell{} : Int(i * 7919)));
  c.Close();
  std::vector<Header> pages = Headers(c.chunk.DataPages());
  int values = 0;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i].type, 0) << "page " << i;
    EXPECT_EQ(pages[i].uncompressed, pages[i].compressed);
    values += pages[i].values;
    // 250 values of four bytes, with the nulls among them besides.
    if (i + 1 < pages.size()) {
      EXPECT_EQ(pages[i].values, 278) << "page " << i;
    }
  }
  EXPECT_EQ(pages.size(), 4u);
  EXPECT_EQ(values, 1000);
  EXPECT_EQ(c.record.values, 1000);
  EXPECT_EQ(c.record.statistics.nullCount, 100);
  EXPECT_FALSE(Has(c.record, parquet::Encoding::kRleDictionary));
  EXPECT_EQ(c.record.dictionaryPageOffset, -1);
  EXPECT_EQ(c.record.dataPageOffset, 100);
}

TEST(ParquetLayout, DictionaryOnlyWhereItPays) {
  const struct {
    const char* what;
    // 1 << 30 lies far above the 5000 values added, so the remainder never repeats.
    int distinct;  // values 0..distinct-1, over and over
    bool dictionary;
  } cases[] = {
      {"three names over and over", 3, true},
      {"every value different", 1 << 30, false},
  };
  for (const auto& k : cases) {
    Chunk c(Def(parquet::Physical::kByteArray, parquet::Annotation::kString));
    // All texts are built before the first is added, so no growth of the vector moves a string
    // already handed over.
    std::vector<std::string> texts;
    for (int i = 0; i < 5000; ++i) texts.push_back("name " + std::to_string(i % k.distinct));
    for (const std::string& t : texts) ASSERT_TRUE(c.chunk.Add(Text(t)));
    c.Close();
    EXPECT_EQ(Has(c.record, parquet::Encoding::kRleDictionary), k.dictionary) << k.what;
    EXPECT_EQ(c.record.dictionaryPageOffset >= 0, k.dictionary) << k.what;
    EXPECT_EQ(c.chunk.DictionaryPage().empty(), !k.dictionary) << k.what;
    if (k.dictionary) {
      std::vector<Header> d = Headers(c.chunk.DictionaryPage());
      ASSERT_EQ(d.size(), 1u);
      EXPECT_EQ(d[0].type, 2);
      EXPECT_EQ(d[0].values, 3);
      // The data pages follow the dictionary page directly, which itself starts at 100.
      EXPECT_EQ(c.record.dataPageOffset, 100 + static_cast<std::int64_t>(c.chunk.DictionaryPage().size()));
      // Three names need indexes of two bits, some 1250 bytes for 5000 values; in plain form the
      // names alone take 30000.
      EXPECT_LT(c.chunk.DataPages().size(), 5000u) << "a few bits a value";
    }
  }
}

// The lowest n bytes of v, lowest first: 40 in four bytes is 28 00 00 00.
std::string Little(std::uint64_t v, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * i));
  return s;
}

TEST(ParquetLayout, StatisticsInEachTypesOrder) {
  using parquet::Annotation;
  using parquet::Physical;
  {
    // Compared as unsigned, -3 would be the largest value here and 5 the smallest.
    Chunk c(Def(Physical::kInt32));
    for (std::int64_t v : {5, -3, 40, 7}) ASSERT_TRUE(c.chunk.Add(Int(v)));
    ASSERT_TRUE(c.chunk.Add(Cell{}));
    c.Close();
    EXPECT_TRUE(c.record.statistics.hasMinMax);
    EXPECT_EQ(c.record.statistics.min, Little(static_cast<std::uint32_t>(-3), 4));
    EXPECT_EQ(c.record.statistics.max, Little(40, 4));
    EXPECT_EQ(c.record.statistics.nullCount, 1);
  }
  {
    // Bytes compare unsigned: "\xc3\xa9" (é) after "z".
    Chunk c(Def(Physical::kByteArray, Annotation::kString));
    for (const char* v : {"m", "\xc3\xa9", "z", "a"}) ASSERT_TRUE(c.chunk.Add(Text(v)));
    c.Close();
    EXPECT_EQ(c.record.statistics.min, "a");
    EXPECT_EQ(c.record.statistics.max, "\xc3\xa9");
  }
  {
    // A value longer than 64 bytes: no min or max, the null count still.
    Chunk c(Def(Physical::kByteArray, Annotation::kString));
    // One byte past the limit. The short "a" added before it must not remain as a bound, since it
    // would not cover the long value.
    std::string longText(65, 'x');
    ASSERT_TRUE(c.chunk.Add(Text("a")));
    ASSERT_TRUE(c.chunk.Add(Text(longText)));
    ASSERT_TRUE(c.chunk.Add(Cell{}));
    c.Close();
    EXPECT_FALSE(c.record.statistics.hasMinMax);
    EXPECT_EQ(c.record.statistics.nullCount, 1);
  }
  {
    // Fixed-length decimals are signed: -1 (all ones) below 1.
    Chunk c(Def(Physical::kFixedBytes, Annotation::kDecimal, 3));
    // The lengths are given because a string made from the bare literal would end at its first
    // zero byte.
    std::string minusOne("\xff\xff\xff", 3), one("\x00\x00\x01", 3), two("\x00\x00\x02", 3);
    for (const std::string* v : {&one, &minusOne, &two}) ASSERT_TRUE(c.chunk.Add(Text(*v)));
    c.Close();
    EXPECT_EQ(c.record.statistics.min, minusOne);
    EXPECT_EQ(c.record.statistics.max, two);
  }
  {
    // A zero bound of doubles: -0 as the min, +0 as the max.
    Chunk c(Def(Physical::kDouble));
    Cell zero;
    zero.null = false;
    zero.real = 0.0;
    ASSERT_TRUE(c.chunk.Add(zero));
    c.Close();
    // The sign bit alone is the bit pattern of -0. The one value added is +0, so the writer has to
    // change the sign for the min.
    EXPECT_EQ(c.record.statistics.min, Little(0x8000000000000000u, 8));
    EXPECT_EQ(c.record.statistics.max, Little(0, 8));
  }
  {
    Chunk c(Def(Physical::kBoolean));
    ASSERT_TRUE(c.chunk.Add(Int(1)));
    ASSERT_TRUE(c.chunk.Add(Int(1)));
    c.Close();
    EXPECT_EQ(c.record.statistics.min, std::string(1, '\1'));
    EXPECT_EQ(c.record.statistics.max, std::string(1, '\1'));
  }
}

TEST(ParquetLayout, WrongLengthOfAFixedValueIsRefused) {
  Chunk c(Def(parquet::Physical::kFixedBytes, parquet::Annotation::kDecimal, 9));
  EXPECT_FALSE(c.chunk.Add(Text("short")));
  EXPECT_NE(c.chunk.Error().find("5 bytes, not 9"), std::string::npos) << c.chunk.Error();
}

// Collects the file in memory. While fail is set it takes nothing and reports failure, as a full
// disk would.
class Bytes : public parquet::Output {
 public:
  bool Write(const char* data, std::size_t size) override {
    if (fail) return false;
    out.append(data, size);
    return true;
  }
  std::string out;
  bool fail = false;
};

// The cast to unsigned char keeps a byte of 0x80 or more from spreading its sign over the higher
// bits. The caller must leave four bytes from at onwards.
std::uint32_t LittleAt(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<unsigned char>(s[at + i])} << (8 * i);
  return v;
}

TEST(ParquetLayout, RowGroupsStayUnderTheirSize) {
  for (parquet::Codec codec : {parquet::Codec::kNone, parquet::Codec::kSnappy, parquet::Codec::kZstd}) {
    parquet::Settings settings;
    settings.codec = codec;
    settings.rowGroupBytes = 200000;
    settings.pageBytes = 20000;
    Bytes out;
    parquet::FileWriter file({Def(parquet::Physical::kInt64), Def(parquet::Physical::kByteArray)}, settings, out);
    std::string text;
    bool written = true;
    // Numbers alone come to 240000 bytes in plain form, more than one group may hold. The texts
    // repeat after 7000 rows, 1000 numbers by 7 counts of dots, so dictionaries and codecs have
    // something to work on.
    for (int i = 0; i < 30000 && written; ++i) {
      // The string is overwritten for the next row, so the writer can't go back to its bytes once
      // WriteRow has returned.
      text = "value " + std::to_string(i * 31 % 1000) + std::string(static_cast<std::size_t>(i % 7), '.');
      Cell row[2] = {Int(std::int64_t{i} * 1000003), Text(text)};
      written = file.WriteRow(row);
    }
    // The snappy of some builds (s390x's) writes pages that read back
    // wrongly: the writer must then refuse, and say why.
    if (!written && codec == parquet::Codec::kSnappy &&
        file.Error().find("the snappy library of this build") != std::string::npos) {
      std::printf("this build's snappy was refused: %s\n", file.Error().c_str());
      continue;
    }
    ASSERT_TRUE(written) << file.Error();
    ASSERT_TRUE(file.Finish()) << file.Error();
    std::uint64_t rows = 0;
    auto groups = file.Groups();
    for (std::size_t i = 0; i < groups.size(); ++i) {
      EXPECT_LE(groups[i].bytes, settings.rowGroupBytes);
      // Full groups: none but the last ends far below its size.
      if (i + 1 < groups.size()) {
        // Closing a group too early would keep it under the limit as well, so the lower bound of
        // 180000 bytes is checked too.
        EXPECT_GT(groups[i].bytes, settings.rowGroupBytes * 9 / 10);
      }
      rows += groups[i].rows;
    }
    EXPECT_GT(groups.size(), 2u);
    EXPECT_EQ(rows, 30000u);
    // The frame: magic, then the footer's length and magic at the end.
    ASSERT_GT(out.out.size(), 12u);
    EXPECT_EQ(out.out.substr(0, 4), "PAR1");
    EXPECT_EQ(out.out.substr(out.out.size() - 4), "PAR1");
    // Twelve bytes are the two magics and the footer's length. The footer must be smaller than the
    // rest, as the pages lie there too.
    EXPECT_LT(LittleAt(out.out, out.out.size() - 8), out.out.size() - 12);
  }
}

TEST(ParquetLayout, NoRowsMakeAFileOfItsFooter) {
  Bytes out;
  parquet::FileWriter file({Def(parquet::Physical::kInt32)}, parquet::Settings{}, out);
  ASSERT_TRUE(file.Finish());
  EXPECT_TRUE(file.Groups().empty());
  ASSERT_GT(out.out.size(), 12u);
  EXPECT_EQ(out.out.substr(0, 4), "PAR1");
  // With no pages in the file, the footer fills all but the twelve bytes of the frame, so the
  // sizes are equal here.
  EXPECT_EQ(LittleAt(out.out, out.out.size() - 8), out.out.size() - 12);
}

TEST(ParquetLayout, AFailedOutputIsReported) {
  Bytes out;
  // Set before the writer is built, so not even the opening magic gets through. The first row
  // already reports it, and Finish must not turn the failure into a success or replace its
  // message.
  out.fail = true;
  parquet::FileWriter file({Def(parquet::Physical::kInt32)}, parquet::Settings{}, out);
  Cell row[1] = {Int(1)};
  EXPECT_FALSE(file.WriteRow(row));
  EXPECT_FALSE(file.Finish());
  EXPECT_EQ(file.Error(), "the output could not be written");
}

}  // namespace
