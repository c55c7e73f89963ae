// Damaged indexes: every fault is refused with 7 (or 6 for a block the pool
// cannot take) before anything outside a block is read, and no walk loops.
#include <string>
#include <vector>

#include "engine/index/keysearch.h"
#include "engine/records/cursor.h"
#include "tests/engine/index/indextest.h"

namespace {

// 60 records in 15 blocks of 4; three 10-byte entries per index block.
// Index blocks 1 to 5 are the last level (block b names data blocks 3b-2
// to 3b), 6 and 7 the middle one, 8 the root.
constexpr std::uint16_t kRoot = 8;

std::string Word(std::uint16_t v) {
  v = static_cast<std::uint16_t>(v ^ 0x8000u);
  return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
}

class CorruptIndexTest : public IndexTest {
 protected:
  static PxTableSpec Table() { return Numbered(60, std::vector<int>(15, 4)); }
  static PxIndexSpec Index() {
    PxIndexSpec index;
    index.entriesPerBlock = 3;
    return index;
  }
  static std::size_t Entry(std::uint16_t block, int i) {
    return PxIndexLayout(Table(), Index()).BlockOffset(block) + 6 + static_cast<std::size_t>(i) * 10;
  }
  static PxPatch Child(std::uint16_t block, int i, std::uint16_t child) { return {Entry(block, i) + 4, Word(child)}; }
  static PxPatch Count(std::uint16_t block, int i, std::uint16_t low) {
    return {Entry(block, i) + 6, Word(low) + Word(0)};
  }
};

TEST_F(CorruptIndexTest, EveryFaultIsRefused) {
  struct Case {
    const char* what;
    PxHeaderFix fix;
    std::vector<PxPatch> patches;
    std::vector<PxBlockFix> blockFixes;
    PXCODE gotoCode;  // PXRECGOTO to the last record
    PXCODE findCode;  // FINDKEYN of a key above every key
  };
  std::vector<Case> cases;
  {
    Case c{"entries too small for key, block and count", {}, {}, {}, 7, 7};
    c.fix.recordSize = 8;
    cases.push_back(c);
  }
  // A date: of the long key's width, since a number of 4 bytes would not
  // even load.
  cases.push_back({"key field of another type", {}, {{0x58, std::string("\x02", 1)}}, {}, 7, 7});
  {
    Case c{"more levels than blocks", {}, {}, {}, 7, 7};
    c.fix.indexLevels = 9;
    cases.push_back(c);
  }
  {
    Case c{"no levels over a table with records", {}, {}, {}, 7, 0};
    c.fix.indexLevels = 0;
    cases.push_back(c);
  }
  cases.push_back({"child outside the index", {}, {Child(kRoot, 1, 200)}, {}, 7, 7});
  cases.push_back({"child is the root again", {}, {Child(kRoot, 1, kRoot)}, {}, 7, 7});
  cases.push_back({"child is its own block", {}, {Child(7, 1, 7)}, {}, 7, 7});
  cases.push_back({"child 0", {}, {Child(7, 1, 0)}, {}, 7, 7});
  cases.push_back({"data block outside the table", {}, {Child(5, 2, 99)}, {}, 7, 7});
  cases.push_back({"counts above the table's", {}, {Count(kRoot, 0, 1000)}, {}, 7, 7});
  cases.push_back({"counts below the table's", {}, {Count(kRoot, 0, 1)}, {}, 7, 7});
  cases.push_back({"last-level count beyond its block", {}, {Count(5, 1, 9)}, {}, 7, 7});
  cases.push_back({"root block that cannot be right", {}, {}, {{kRoot, std::nullopt, std::nullopt, std::int16_t{5000}}}, 6, 6});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PxIndexSpec index = Index();
    index.fix = c.fix;
    index.patches = c.patches;
    index.blockFixes = c.blockFixes;
    Write(Table(), index);
    TABLEHANDLE th = OpenCurrent();
    ASSERT_NE(th, 0);
    EXPECT_EQ(PXRECGOTO(th, 60), c.gotoCode);
    MakeCurrent(th);
    std::vector<std::uint8_t> key = Key(999);
    Run([&] { FINDKEYN(CURRRCB, key.data()); });
    EXPECT_EQ(PX_ERROR_CODE, c.findCode);
    EXPECT_EQ(PXTBLCLOSE(th), 0);
    // The next case loads its own files.
    ASSERT_EQ(PXEXIT(), 0);
    ASSERT_EQ(PXINIT(), 0);
  }
}

}  // namespace

namespace {

TEST_F(CorruptIndexTest, AChildThatLeadsBackUpIsRefusedBeforeItMisleads) {
  // Two levels: leaf blocks 1 (data blocks 1 to 8) and 2 (9 to 15), root
  // 3. A root entry that names the root again would take the walk to data
  // block 3 for a key of data block 1, and the search would miss it.
  PxTableSpec table = Numbered(60, std::vector<int>(15, 4));
  PxIndexSpec index;
  index.entriesPerBlock = 8;
  index.patches = {{PxIndexLayout(table, index).BlockOffset(3) + 6 + 4, Word(3)}};
  Write(table, index);
  TABLEHANDLE th = OpenCurrent();
  ASSERT_EQ(indexLevels(CURRRD->indexRd), 2);
  std::vector<std::uint8_t> key = Key(30);
  std::int16_t found = -1;
  Run([&] { found = FINDKEYN(CURRRCB, key.data()); });
  EXPECT_EQ(PX_ERROR_CODE, PXERR_PRIMARYCORRUPTED);
  EXPECT_NE(found, 1);
  EXPECT_EQ(PXTBLCLOSE(th), 0);
}

}  // namespace
