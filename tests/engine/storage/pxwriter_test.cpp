// The fixture writer is what every engine test stands on, so its bytes are
// checked here against the file layout itself: header offsets, block headers,
// record encodings, index entries and the faults it can make.
#include "tests/support/pxwriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Builds a little-endian value from its highest byte down, so the bytes 00 08 read as 0x0800 =
// 2048. At most four bytes fit the result, and at() throws on an offset past the end, so a file
// that is too short fails the test.
std::uint32_t Le(const std::string& f, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  // Without the cast, a byte of 0x80 or more could be sign-extended where char is signed and set
  // all the higher bits of the result.
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(f.at(at + static_cast<std::size_t>(i)));
  return v;
}

// Gives upper-case pairs with one space between them and none at the end; expected strings must be
// spelled the same way to match.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Name A10 (key), Amount number, Qty short: 20-byte records.
PxTableSpec SmallTable() {
  // The third record gives a value for its first field alone; the writer fills the other ten bytes
  // with zeros.
  PxTableSpec t;
  t.fields = {PxAlphaField("Name", 10), PxNumberField("Amount"), PxShortField("Qty")};
  t.keyFields = 1;
  t.records = {{{PxAlpha("Ann"), PxNumber(12.5), PxShort(1)}},
               {{PxAlpha("Bob"), PxNumber(-12.5), PxShort(-1)}},
               {{PxAlpha("Cy")}}};
  return t;
}

TEST(PxWriter, HeaderOfASmallKeyedTable) {
  // 88 + 6 + 16 + 79 + 16 = 205, the imageSize expected below. The sections checked after the
  // table of cases follow one another in that same order.
  std::string f = BuildPxTable(SmallTable());
  // image = 88 + 3 descriptors + 4 name slots + 79 + "Name" "Amount" "Qty" with terminators
  static const struct {
    const char* name;
    std::size_t offset;
    int width;
    std::uint32_t value;
  } cases[] = {
      {"recordSize", 0x00, 2, 20},   {"headerSize", 0x02, 2, 2048},  {"fileType", 0x04, 1, 0},
      {"blockSizeK", 0x05, 1, 1},    {"numRecords", 0x06, 4, 3},     {"usedBlocks", 0x0a, 2, 1},
      {"fileBlocks", 0x0c, 2, 1},    {"firstBlock", 0x0e, 2, 1},     {"lastBlock", 0x10, 2, 1},
      {"fileHandle", 0x12, 2, 0},    {"dataChanged", 0x14, 1, 0},    {"indexRd", 0x16, 4, 0},
      {"nextRd", 0x1a, 4, 0},        {"numFields", 0x21, 2, 3},      {"numKeyFields", 0x23, 2, 1},
      {"encryption", 0x25, 4, 0},    {"sortOrder", 0x29, 1, 0},      {"headerChanged", 0x2a, 1, 0},
      {"changeCount", 0x2d, 1, 17},  {"firstChangeCount", 0x2e, 1, 17}, {"writeProtected", 0x38, 1, 0},
      {"fileVersion", 0x39, 1, 4},   {"writtenBlocks", 0x3a, 2, 1},  {"writeFailed", 0x3c, 1, 0},
      {"updateSequence", 0x49, 4, 1}, {"freeBlock", 0x4d, 2, 0},     {"sqlReplica", 0x50, 1, 0},
      {"imageSize", 0x51, 2, 205},   {"descriptor 1", 0x58, 2, 0x0a01}, {"descriptor 2", 0x5a, 2, 0x0806},
      {"descriptor 3", 0x5c, 2, 0x0203},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Le(f, c.offset, c.width), c.value);
  }
  // The descriptors end at 0x58 + 3 × 2 = 0x5e. Four slots of four bytes follow, one more than
  // there are fields, which puts the name area at 0x6e.
  EXPECT_EQ(f.substr(0x5e, 16), std::string(16, '\0'));  // name pointer slots
  EXPECT_EQ(f.substr(0x6e, 79), std::string("TABLE.DB") + std::string(71, '\0'));
  // The explicit length keeps the embedded terminators; a plain literal would end at the first one
  // and compare just "Name".
  EXPECT_EQ(f.substr(0x6e + 79, 16), std::string("Name\0Amount\0Qty\0", 16));
  // Everything from the end of the image to the first block is zero fill, so stray bytes there
  // count as a fault too.
  EXPECT_EQ(f.substr(205, 2048 - 205), std::string(2048 - 205, '\0'));
  EXPECT_EQ(f.size(), 2048u + 1024u);
}

TEST(PxWriter, RecordsInTheirStoredEncodings) {
  std::string f = BuildPxTable(SmallTable());
  EXPECT_EQ(Le(f, 2048, 2), 0u);   // nextBlock
  EXPECT_EQ(Le(f, 2050, 2), 0u);   // prevBlock
  // The offset is that of the last record's start, counted from the first record: (3 - 1) × 20 =
  // 40. It is neither a record count nor the end of the data.
  EXPECT_EQ(Le(f, 2052, 2), 40u);  // lastOffset: third record
  // Records start after the six-byte block header, at 2048 + 6 = 2054, and follow every 20 bytes.
  // Short alpha values are padded with zeros to the field width.
  static const struct {
    std::size_t offset;
    const char* hex;
  } cases[] = {
      {2054, "41 6E 6E 00 00 00 00 00 00 00 C0 29 00 00 00 00 00 00 80 01"},
      {2074, "42 6F 62 00 00 00 00 00 00 00 3F D6 FF FF FF FF FF FF 7F FF"},
      {2094, "43 79 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(Hex(f.substr(c.offset, 20)), c.hex);
  }
}

TEST(PxWriter, ValueEncodings) {
  // Stored values sort correctly as plain bytes. A short is the value plus 0x8000, high byte
  // first, so -1 gives 7F FF and 1 gives 80 01; a long adds 0x80000000. A number is its IEEE
  // double, high byte first: 12.5 is 40 29 and gets its top bit set, C0 29, while -12.5 is C0 29
  // and has all bits inverted, 3F D6 FF and so on.
  static const struct {
    const char* what;
    PxValue value;
    const char* hex;
  } cases[] = {
      {"short 0", PxShort(0), "80 00"},
      {"short 1", PxShort(1), "80 01"},
      {"short -1", PxShort(-1), "7F FF"},
      {"short min", PxShort(-32768), "00 00"},
      {"short max", PxShort(32767), "FF FF"},
      {"long 5 April 1993", PxDate(727658), "80 0B 1A 6A"},
      {"long -1", PxLong(-1), "7F FF FF FF"},
      {"number 12.5", PxNumber(12.5), "C0 29 00 00 00 00 00 00"},
      {"number -12.5", PxNumber(-12.5), "3F D6 FF FF FF FF FF FF"},
      {"number 0", PxNumber(0.0), "80 00 00 00 00 00 00 00"},
      {"alpha", PxAlpha("AB"), "41 42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The alpha value is still unpadded here, two bytes for "AB"; the padding to the field width
    // shows up in the built record.
    EXPECT_EQ(Hex(c.value.bytes), c.hex);
  }
}

TEST(PxWriter, DayNumbersOfKnownDates) {
  // Day 1 is 1 January of year 1, and the Gregorian leap rule holds throughout: four years give 3
  // × 365 + 366 = 1461, 1900 has no 29 February, 2000 has one.
  static const struct {
    int y, m, d;
    std::int32_t day;
  } cases[] = {
      {1, 1, 1, 1},          {1, 12, 31, 365},      {4, 12, 31, 1461},       {1900, 1, 1, 693596},
      {1900, 2, 28, 693654}, {1900, 3, 1, 693655},  {1993, 4, 5, 727658},    {2000, 2, 29, 730179},
      {9999, 12, 31, 3652059},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d));
    EXPECT_EQ(PxDayNumber(c.y, c.m, c.d), c.day);
  }
}

TEST(PxWriter, ChainInPhysicalOrderWithFreeList) {
  PxTableSpec t;
  t.fields = {PxShortField("N")};
  for (int i = 0; i < 5; ++i) t.records.push_back({{PxShort(static_cast<std::int16_t>(i))}});
  // Counts go by position in the chain, not by block number. With the order 3, 1, 2, block 3 takes
  // values 0 and 1, block 1 takes 2, and block 2 takes 3 and 4.
  t.recordsPerBlock = std::vector<int>{2, 1, 2};
  t.blockOrder = {3, 1, 2};
  // Free blocks count towards the file's blocks, 3 + 2 = 5, but not towards the used blocks. The
  // first one listed becomes the head of the free list.
  t.freeBlocks = {5, 4};
  std::string f = BuildPxTable(t);
  PxLayout l = PxTableLayout(t);
  EXPECT_EQ(l.fileBlocks, 5);
  EXPECT_EQ(f.size(), l.headerSize + 5u * 1024u);
  EXPECT_EQ(Le(f, 0x04, 1), 2u);  // unkeyed
  EXPECT_EQ(Le(f, 0x0a, 2), 3u);
  EXPECT_EQ(Le(f, 0x0c, 2), 5u);
  EXPECT_EQ(Le(f, 0x0e, 2), 3u);
  EXPECT_EQ(Le(f, 0x10, 2), 2u);
  EXPECT_EQ(Le(f, 0x4d, 2), 5u);
  // Following next gives 3, 1, 2 for the data and 5, 4 for the free list, with 0 ending both. Free
  // blocks have no back link, and their lastOffset is minus the record size, -2 = 0xFFFE, which
  // marks a block without records.
  static const struct {
    std::uint16_t block, next, prev, lastOffset;
    std::int16_t firstValue;  // -1: no record
  } blocks[] = {
      {3, 1, 0, 2, 0}, {1, 2, 3, 0, 2}, {2, 0, 1, 2, 3}, {5, 4, 0, 0xFFFE, -1}, {4, 0, 0, 0xFFFE, -1},
  };
  for (const auto& b : blocks) {
    SCOPED_TRACE(b.block);
    std::size_t at = l.BlockOffset(b.block);
    EXPECT_EQ(Le(f, at, 2), b.next);
    EXPECT_EQ(Le(f, at + 2, 2), b.prev);
    EXPECT_EQ(Le(f, at + 4, 2), b.lastOffset);
    if (b.firstValue >= 0) {
      EXPECT_EQ(f.substr(at + 6, 2), PxShort(b.firstValue).bytes);
    }
  }
}

TEST(PxWriter, TablesWithoutBlocksAndWithAnEmptyOne) {
  PxTableSpec t;
  t.fields = {PxLongField("N")};
  std::string none = BuildPxTable(t);
  EXPECT_EQ(none.size(), 2048u);
  EXPECT_EQ(Le(none, 0x0c, 2), 0u);
  EXPECT_EQ(Le(none, 0x0e, 2), 0u);
  // A count of 0 asks for a block that holds nothing, unlike the table above, which has no blocks
  // at all and ends with its header.
  t.recordsPerBlock = std::vector<int>{0};
  std::string empty = BuildPxTable(t);
  EXPECT_EQ(empty.size(), 2048u + 1024u);
  EXPECT_EQ(Le(empty, 0x0e, 2), 1u);
  EXPECT_EQ(Le(empty, 2048 + 4, 2), 0xFFFCu);  // -recordSize
}

TEST(PxWriter, BlockSizeRuleAndLargeImages) {
  PxTableSpec t;
  t.fields = {PxAlphaField("A", 255), PxAlphaField("B", 255), PxAlphaField("C", 255), PxAlphaField("D", 255),
              PxAlphaField("E", 255), PxAlphaField("F", 86)};  // 1361 bytes
  EXPECT_EQ(Le(BuildPxTable(t), 0x05, 1), 2u);  // unkeyed above 1350: one record per block
  // Three keyed records take 3 × 1361 = 4083 bytes, which need a 4 KB block, where the unkeyed
  // table settled for 2 KB.
  t.keyFields = 1;
  EXPECT_EQ(Le(BuildPxTable(t), 0x05, 1), 4u);

  PxTableSpec wide;
  // The names alone take 10 × 7 + 30 × 8 = 310 bytes, and the image comes to 88 + 80 + 164 + 79 +
  // 310 = 721.
  for (int i = 0; i < 40; ++i) wide.fields.push_back(PxShortField("Field" + std::to_string(i)));
  PxLayout l = PxTableLayout(wide);
  EXPECT_GT(l.imageSize, 512);
  EXPECT_EQ(Le(BuildPxTable(wide), 0x51, 2), l.imageSize);
}

TEST(PxWriter, DeliberateFaults) {
  PxTableSpec t = SmallTable();
  // One byte less than the 88-byte fixed part of the header.
  t.truncateAt = 87;
  EXPECT_EQ(BuildPxTable(t).size(), 87u);

  t = SmallTable();
  // A fix replaces the header field alone. The rest is still laid out from the real field list, so
  // numFields can say 0 while three descriptors and names are present.
  t.fix.writeFailed = 1;
  t.fix.sqlReplica = 1;
  t.fix.numFields = 0;
  t.fix.fileVersion = 3;
  // The values are the block number, then its next, prev and lastOffset.
  t.blockFixes = {{1, 9, 7, 13}};
  std::string f = BuildPxTable(t);
  EXPECT_EQ(Le(f, 0x3c, 1), 1u);
  EXPECT_EQ(Le(f, 0x50, 1), 1u);
  EXPECT_EQ(Le(f, 0x21, 2), 0u);
  EXPECT_EQ(Le(f, 0x39, 1), 3u);
  EXPECT_EQ(Le(f, 0x51, 2), 0u);  // a version-3 header has no imageSize
  EXPECT_EQ(Le(f, 2048, 2), 9u);
  EXPECT_EQ(Le(f, 2050, 2), 7u);
  EXPECT_EQ(Le(f, 2052, 2), 13u);
  EXPECT_EQ(f.substr(0x6e + 79, 4), "Name");  // the names stay where the fields put them

  t = SmallTable();
  t.fix.encryption = 0x1234;
  // A patch is an offset and the bytes to put there. 0x100 lies past the 208-byte image, in what
  // would otherwise be zero fill.
  t.patches = {{0x100, "XY"}};
  f = BuildPxTable(t);
  EXPECT_EQ(Le(f, 0x25, 4), 0x1234u);
  EXPECT_EQ(Le(f, 0x51, 2), 208u);  // the auxiliary area: one byte per field
  EXPECT_EQ(f.substr(0x100, 2), "XY");
}

TEST(PxWriter, OneLevelIndexOverTheDataBlocks) {
  PxTableSpec t = SmallTable();
  // The index is stamped with change count plus sort signature, and 254 + 1 = 255 comes out as 0,
  // not as 255.
  t.changeCount = 254;
  t.sortSig = 1;
  t.recordsPerBlock = std::vector<int>{2, 1};
  // The first block of the chain is block 2, with Ann and Bob, and block 1 holds Cy. Entries
  // follow the chain, so the first one names block 2.
  t.blockOrder = {2, 1};
  std::string x = BuildPxIndex(t);
  PxLayout l = PxIndexLayout(t);
  // One descriptor, one name slot and the name area; the index carries no field names.
  EXPECT_EQ(l.imageSize, 88 + 2 + 4 + 79);
  static const struct {
    const char* name;
    std::size_t offset;
    int width;
    std::uint32_t value;
  } cases[] = {
      {"recordSize", 0x00, 2, 16}, {"fileType", 0x04, 1, 1},      {"blockSizeK", 0x05, 1, 1},
      {"rootBlock", 0x1e, 2, 1},   {"indexLevels", 0x20, 1, 1},   {"numFields", 0x21, 2, 1},
      {"numKeyFields", 0x23, 2, 0}, {"sortOrder", 0x29, 1, 1},    {"tableVersion", 0x2c, 1, 0},
      {"descriptor", 0x58, 2, 0x0a01}, {"imageSize", 0x51, 2, 173}, {"lastOffset", 2048 + 4, 2, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Le(x, c.offset, c.width), c.value);
  }
  EXPECT_EQ(x.substr(0x5e, 8), std::string("TABLE.PX"));
  // An entry is the key of the data block's first record, then three words in the short encoding:
  // block number, low word of the record count, high word. Hence 10 + 6 = 16 bytes, and 80 02 80
  // 02 80 00 is block 2 with two records.
  EXPECT_EQ(Hex(x.substr(2054, 32)),
            "41 6E 6E 00 00 00 00 00 00 00 80 02 80 02 80 00 "
            "43 79 00 00 00 00 00 00 00 00 80 01 80 01 80 00");
}

TEST(PxWriter, IndexTreeOfSeveralLevelsAndWideCounts) {
  PxTableSpec t;
  t.fields = {PxAlphaField("K", 1)};
  t.keyFields = 1;
  t.blockSizeK = 4;  // 4090 one-byte records per block
  // Each full data block holds a single letter, so the key in an entry tells which block it came
  // from: A for the first, R (0x52) for the eighteenth.
  for (int i = 0; i < 70000; ++i) t.records.push_back({{PxAlpha(std::string(1, static_cast<char>('A' + i / 4090)))}});
  PxIndexSpec ix;
  // One entry fewer than the 18 data blocks need, which forces a second leaf block and with it a
  // root level.
  ix.entriesPerBlock = 17;
  std::string x = BuildPxIndex(t, ix);
  PxLayout l = PxIndexLayout(t, ix);
  // 18 data blocks: leaf level blocks 1 (17 entries) and 2 (1), root block 3.
  EXPECT_EQ(l.fileBlocks, 3);
  EXPECT_EQ(Le(x, 0x1e, 2), 3u);
  EXPECT_EQ(Le(x, 0x20, 1), 2u);
  std::size_t root = l.BlockOffset(3) + 6;
  // 17 × 4090 = 69530 = 0x10F9A: low word first, each word + 0x8000, high byte first.
  EXPECT_EQ(Hex(x.substr(root, 7)), "41 80 01 8F 9A 80 01");
  EXPECT_EQ(Hex(x.substr(root + 7, 7)), "52 80 02 81 D6 80 00");  // 470 records below block 2
  EXPECT_EQ(Le(x, l.BlockOffset(1), 2), 2u);  // the leaf level is linked
  EXPECT_EQ(Le(x, l.BlockOffset(2) + 2, 2), 1u);

  // The entry loses its high count word and shrinks from 7 to 5 bytes, so 69530 is cut to its low
  // word 0x0F9A.
  ix.fileVersion = 1;  // two-byte counts
  std::string old = BuildPxIndex(t, ix);
  EXPECT_EQ(Le(old, 0x00, 2), 5u);
  EXPECT_EQ(Hex(old.substr(PxIndexLayout(t, ix).BlockOffset(3) + 6, 10)), "41 80 01 8F 9A 52 80 02 81 D6");
}

TEST(PxWriter, StaleStampAndBadDescriptions) {
  PxTableSpec t = SmallTable();
  EXPECT_EQ(Le(BuildPxIndex(t), 0x2c, 1), 17u);
  // The table's change count is 17, so a stamp of 18 makes an index that does not match its table.
  PxIndexSpec stale;
  stale.fix.tableVersion = 18;
  EXPECT_EQ(Le(BuildPxIndex(t, stale), 0x2c, 1), 18u);

  t.recordsPerBlock = std::vector<int>{2};
  EXPECT_THROW(BuildPxTable(t), std::invalid_argument);  // three records in two places
  t.recordsPerBlock = std::vector<int>{2, 1};
  // Two chain positions name the same block, so one would overwrite the other; the writer refuses
  // this description instead of building it.
  t.blockOrder = {1, 1};
  EXPECT_THROW(BuildPxTable(t), std::invalid_argument);
}

}  // namespace
