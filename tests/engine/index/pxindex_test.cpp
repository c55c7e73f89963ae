// Index entries: the 16-bit encoding of the block and count words, counts
// of two bytes in layout versions below 2.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "engine/tables/handles.h"
#include "engine/catalogue/rcb.h"
#include "engine/catalogue/rdquery.h"
#include "engine/index/pxindex.h"
#include "engine/storage/rd.h"
#include "tests/engine/index/indextest.h"

namespace {

// Checks how index entries store block numbers and record counts, and what an index's descriptor
// answers about its fields. The encoding tests need no file: they build a descriptor and cursor in
// memory with a chosen layout version and key size, then hand the cursor to the encode and extract
// calls. The last test asks the descriptor of a real opened index.
struct FakeIndex {
  std::array<std::uint8_t, 128> image{};
  RD rd{};
  RCB cursor{};
  explicit FakeIndex(std::uint8_t version, std::uint16_t keySize) {
    // The pointers set here lead into this same object, so a copied FakeIndex would still refer to
    // the original's members.
    rd.image = image.data();
    setFileVersion(&rd, version);
    cursor.rd = &rd;
    cursor.keySize = keySize;
  }
};

std::string Hex(const std::uint8_t* p, std::size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    if (i != 0) out += ' ';
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

TEST(IndexEntries, CountsInBothLayouts) {
  static const struct {
    std::uint8_t version;
    std::int32_t count;
    const char* stored;
  } cases[] = {
      {4, 0, "80 00 80 00"},          {4, 1, "80 01 80 00"},
      {4, 70000, "91 70 80 01"},      {4, 65535, "7F FF 80 00"},
      {4, 65536, "80 00 80 01"},      {4, 0x7FFFFFFF, "7F FF FF FF"},
      {2, 70000, "91 70 80 01"},      {1, 1, "80 01"},
      {1, 40000, "1C 40"},            {1, 65535, "7F FF"},
      {0, 32768, "00 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + ": " + std::to_string(c.count));
    FakeIndex index(c.version, 4);
    std::array<std::uint8_t, 4> place{};
    RECNOENCODE(&index.cursor, place.data(), c.count);
    // Words are stored high byte first with the top bit flipped, low word before high: 70000 is
    // 0x00011170, so 0x1170 gives 91 70 and 0x0001 gives 80 01.
    EXPECT_EQ(Hex(place.data(), COUNTWIDTH(&index.rd)), c.stored);
    EXPECT_EQ(RECNODECODE(&index.cursor, place.data()), c.count);
  }
}

TEST(IndexEntries, ChildAndCountFollowTheKey) {
  // Key of 3 bytes, block 1, count 70 000; a version-1 entry's count is its
  // low word alone, whatever follows it.
  const std::uint8_t entry[] = {'A', 'B', 'C', 0x80, 0x01, 0x91, 0x70, 0x80, 0x01};
  FakeIndex v4(4, 3);
  EXPECT_EQ(EXTRBNUM(&v4.cursor, entry), 1);
  EXPECT_EQ(EXTRNTUPS(&v4.cursor, entry), 70000);
  FakeIndex v1(1, 3);
  EXPECT_EQ(EXTRNTUPS(&v1.cursor, entry), 4464);
  EXPECT_EQ(EXTRBNUM(&v4.cursor, nullptr), 0);
  // Flipping the top bit of 00 02 gives 0x8002, so block numbers above 32767 must come back
  // unsigned.
  const std::uint8_t high[] = {0, 0, 0, 0x00, 0x02};
  EXPECT_EQ(EXTRBNUM(&v4.cursor, high), 0x8002);
}

TEST_F(IndexTest, AnIndexDescriptorNamesNoFields) {
  Write(Numbered(3));
  TABLEHANDLE th = OpenCurrent();
  const RD* px = CURRRD->indexRd;
  ASSERT_NE(px, nullptr);
  EXPECT_STREQ(FIELDNAME(px, 1), "");
  // Fields count from 1, so 0 can only mean the name was not found.
  EXPECT_EQ(NUMFLD(px, "ID"), 0);
  // Its key field's type is its own.
  EXPECT_EQ(FIELDTYPE(px, 1), FIELDTYPE(CURRRD, 1));
  EXPECT_STREQ(FIELDNAME(CURRRD, 1), "ID");
  EXPECT_EQ(PXTBLCLOSE(th), 0);
}

}  // namespace
