// Record cursors and the public record movers: one-record and empty
// tables, block boundaries over chains whose physical order differs from
// chain order, going to record numbers across many blocks, chains that
// loop or break, blocks refused on entry, the first block of a table that
// has none, and the place saved as a key.
#include "engine/records/cursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/records/recops.h"
#include "tests/engine/records/tabletest.h"

namespace {

// A table of one short field N whose record i holds i, laid out in blocks
// of the given record counts, placed in the file in the given order.
PxTableSpec Numbered(std::vector<int> perBlock, std::vector<std::uint16_t> order = {}) {
  PxTableSpec t;
  t.fields = {PxShortField("N")};
  int n = std::accumulate(perBlock.begin(), perBlock.end(), 0);
  for (int i = 1; i <= n; ++i) t.records.push_back({{PxShort(static_cast<std::int16_t>(i))}});
  t.recordsPerBlock = perBlock;
  t.blockOrder = order;
  t.tableName = "NUM.DB";
  return t;
}

class CursorTest : public TableTest {
 protected:
  // Each table of a test under a name of its own: a closed table's
  // descriptor stays cached under its name.
  TABLEHANDLE OpenNumbered(const PxTableSpec& t) {
    std::string name = "NUM" + std::to_string(opened_++);
    WritePxTable(name + ".DB", t);
    TABLEHANDLE th = Open(name.c_str());
    EXPECT_EQ(th, 1);
    EXPECT_EQ(PXRECBUFOPEN(th, &rh_), 0);
    return th;
  }
  // The N of the record the cursor is on, read through the public calls;
  // -1 when the copy fails.
  int Current(TABLEHANDLE th) {
    if (PXRECGET(th, rh_) != 0) return -1;
    PXINT16 n = 0;
    EXPECT_EQ(PXGETSHORT(rh_, 1, &n), 0);
    return n;
  }
  RECORDHANDLE rh_ = 0;
  int opened_ = 0;
};

TEST_F(CursorTest, AOneRecordTable) {
  TABLEHANDLE th = OpenNumbered(Numbered({1}));
  static const struct {
    const char* call;
    PXCODE (*move)(TABLEHANDLE);
    PXCODE code;
  } moves[] = {{"first", PXRECFIRST, 0},           {"next", PXRECNEXT, PXERR_ENDOFTABLE},
               {"prev", PXRECPREV, PXERR_STARTOFTABLE}, {"last", PXRECLAST, 0},
               {"next after last", PXRECNEXT, PXERR_ENDOFTABLE}};
  for (const auto& m : moves) {
    SCOPED_TRACE(m.call);
    EXPECT_EQ(m.move(th), m.code);
    EXPECT_EQ(Current(th), 1);
    EXPECT_EQ(Cursor(th)->recNum, 1);
  }
  static const struct {
    RECORDNUMBER n;
    PXCODE code;
  } gotos[] = {{1, 0}, {0, PXERR_OUTOFRANGE}, {2, PXERR_OUTOFRANGE}, {-1, PXERR_OUTOFRANGE}};
  for (const auto& g : gotos) {
    SCOPED_TRACE(g.n);
    EXPECT_EQ(PXRECGOTO(th, g.n), g.code);
    EXPECT_EQ(Current(th), 1);
  }
}

TEST_F(CursorTest, AnEmptyTableRefusesEveryMoveAndKeepsItsOneBlock) {
  TABLEHANDLE th = OpenNumbered(Numbered({0}));
  RCB* cursor = Cursor(th);
  ASSERT_NE(cursor->block, nullptr);
  EXPECT_EQ(BLOCKNUM(cursor), firstBlock(cursor->rd));
  EXPECT_EQ(NUMTUPS(cursor), 0);
  EXPECT_EQ(PXRECFIRST(th), PXERR_TABLEEMPTY);
  EXPECT_EQ(PXRECLAST(th), PXERR_TABLEEMPTY);
  EXPECT_EQ(PXRECNEXT(th), PXERR_TABLEEMPTY);
  EXPECT_EQ(PXRECPREV(th), PXERR_TABLEEMPTY);
  EXPECT_EQ(PXRECGOTO(th, 1), PXERR_TABLEEMPTY);
  EXPECT_EQ(PXRECGET(th, rh_), PXERR_TABLEEMPTY);
  EXPECT_EQ(cursor->recNum, 1);
  EXPECT_EQ(CURRTPTR(cursor), nullptr);
}

TEST_F(CursorTest, MovesCrossBlocksInChainOrderNotFileOrder) {
  // Chain 3, 1, 4, 2 holding records 1-2, 3-5, 6, 7-8.
  TABLEHANDLE th = OpenNumbered(Numbered({2, 3, 1, 2}, {3, 1, 4, 2}));
  RCB* cursor = Cursor(th);
  std::vector<int> forward;
  for (PXCODE code = PXRECFIRST(th); code == 0; code = PXRECNEXT(th)) forward.push_back(Current(th));
  EXPECT_EQ(forward, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  std::vector<int> back;
  for (PXCODE code = PXRECLAST(th); code == 0; code = PXRECPREV(th)) back.push_back(Current(th));
  EXPECT_EQ(back, (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(PXRECPREV(th), PXERR_STARTOFTABLE);

  // Leaving the last record of block 3 keeps block 3 current, with the
  // record number already counting the next record; the copy then enters
  // block 1.
  ASSERT_EQ(PXRECGOTO(th, 2), 0);
  ASSERT_EQ(PXRECNEXT(th), 0);
  EXPECT_EQ(BLOCKNUM(cursor), 3);
  EXPECT_EQ(cursor->recNum, 3);
  EXPECT_EQ(Current(th), 3);
  EXPECT_EQ(BLOCKNUM(cursor), 1);
  EXPECT_EQ(cursor->chainPos, 2);

  // The last record, then next: the end, and the cursor stays.
  ASSERT_EQ(PXRECLAST(th), 0);
  EXPECT_EQ(PXRECNEXT(th), PXERR_ENDOFTABLE);
  EXPECT_EQ(Current(th), 8);
}

TEST_F(CursorTest, LastThenPrevOnTwoRecords) {
  TABLEHANDLE th = OpenNumbered(Numbered({1, 1}, {2, 1}));
  ASSERT_EQ(PXRECLAST(th), 0);
  EXPECT_EQ(Current(th), 2);
  ASSERT_EQ(PXRECPREV(th), 0);
  EXPECT_EQ(Current(th), 1);
  EXPECT_EQ(Cursor(th)->recNum, 1);
}

TEST_F(CursorTest, GotoWalksForwardAndBackAcrossManyBlocks) {
  // 60 blocks of 1 to 5 records, the chain scattered over the file.
  std::vector<int> perBlock;
  std::vector<std::uint16_t> order;
  for (int b = 0; b < 60; ++b) {
    perBlock.push_back(1 + (b * 7) % 5);
    order.push_back(static_cast<std::uint16_t>(1 + (b * 37) % 60));
  }
  PxTableSpec t = Numbered(perBlock, order);
  int total = static_cast<int>(t.records.size());
  TABLEHANDLE th = OpenNumbered(t);
  RCB* cursor = Cursor(th);
  const RECORDNUMBER targets[] = {total, 1, total / 2, total / 2 + 1, total / 2 - 1, 3, total - 1, 2, total, total};
  for (RECORDNUMBER n : targets) {
    SCOPED_TRACE(n);
    ASSERT_EQ(PXRECGOTO(th, n), 0);
    EXPECT_EQ(cursor->recNum, n);
    EXPECT_EQ(Current(th), n);
    // The place a walk leaves is the place single steps leave.
    if (n < total) {
      ASSERT_EQ(PXRECNEXT(th), 0);
      EXPECT_EQ(Current(th), n + 1);
      ASSERT_EQ(PXRECPREV(th), 0);
      EXPECT_EQ(Current(th), n);
    }
  }
  EXPECT_EQ(PXRECGOTO(th, total + 1), PXERR_OUTOFRANGE);
  EXPECT_EQ(Current(th), total);
}

TEST_F(CursorTest, ChainsThatLoopOrBreakAreRefusedWith6) {
  struct Case {
    const char* desc;
    std::vector<PxBlockFix> fixes;
    PxHeaderFix header;
    bool backwards;
  };
  std::vector<Case> cases;
  cases.push_back({"the chain turns back to its first block before the last", {{3, 1, {}, {}}}, {}, false});
  cases.push_back({"the chain turns back to the second block", {{3, 2, {}, {}}}, {}, false});
  cases.push_back({"walking back the chain turns forward again", {{2, {}, 3, {}}}, {}, true});
  PxHeaderFix longer;
  longer.numRecords = 9;
  cases.push_back({"the header counts more records than the chain holds", {}, longer, false});
  PxHeaderFix fewerBlocks;
  fewerBlocks.usedBlocks = 3;
  cases.push_back({"the chain holds more blocks than the header counts", {}, fewerBlocks, false});
  PxHeaderFix moreBlocks;
  moreBlocks.usedBlocks = 4;
  moreBlocks.lastBlock = 3;
  cases.push_back({"the chain ends before the header's count", {}, moreBlocks, true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desc);
    PxTableSpec t = Numbered({2, 2, 2, 2});
    t.blockFixes = c.fixes;
    t.fix = c.header;
    TABLEHANDLE th = OpenNumbered(t);
    PXCODE code = 0;
    int steps = 0;
    code = c.backwards ? PXRECLAST(th) : PXRECFIRST(th);
    while (code == 0 && steps < 100) {
      code = PXRECGET(th, rh_);
      if (code == 0) code = c.backwards ? PXRECPREV(th) : PXRECNEXT(th);
      ++steps;
    }
    EXPECT_EQ(code, PXERR_TABLECORRUPTED);
    EXPECT_LT(steps, 100);
    // A walk to the far end meets the same fault.
    EXPECT_EQ(PXRECGOTO(th, c.backwards ? 1 : c.header.numRecords.value_or(8)), PXERR_TABLECORRUPTED);
    PXRECBUFCLOSE(rh_);
    Close(th);
  }
}

// The header's count ends the table before its chain does: the step past
// the counted end is refused, wherever in its block the counted last
// record lies, and the cursor stays on that record.
TEST_F(CursorTest, ChainsHoldingMoreRecordsThanCountedAreRefusedWith6) {
  static const struct {
    std::int32_t counted;
    const char* where;
  } cases[] = {
      {7, "inside the last block"},
      {6, "at the end of a block before the last"},
      {5, "inside a block before the last"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    PxTableSpec t = Numbered({2, 2, 2, 2});
    t.fix.numRecords = c.counted;
    TABLEHANDLE th = OpenNumbered(t);
    std::vector<int> seen;
    PXCODE code = PXRECFIRST(th);
    while (code == 0 && seen.size() < 20) {
      seen.push_back(Current(th));
      code = PXRECNEXT(th);
    }
    EXPECT_EQ(code, PXERR_TABLECORRUPTED);
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(c.counted));
    EXPECT_EQ(Cursor(th)->recNum, c.counted);
    EXPECT_EQ(Current(th), c.counted);
    // The same from the place behind the record before, without a copy
    // that would enter the next block first.
    ASSERT_EQ(PXRECGOTO(th, c.counted - 1), 0);
    ASSERT_EQ(PXRECNEXT(th), 0);
    EXPECT_EQ(PXRECNEXT(th), PXERR_TABLECORRUPTED);
    EXPECT_EQ(Current(th), c.counted);
    PXRECBUFCLOSE(rh_);
    Close(th);
  }
  // A sound table ends with 101 at its last record.
  TABLEHANDLE th = OpenNumbered(Numbered({2, 2, 2, 2}));
  ASSERT_EQ(PXRECGOTO(th, 7), 0);
  ASSERT_EQ(PXRECNEXT(th), 0);
  EXPECT_EQ(PXRECNEXT(th), PXERR_ENDOFTABLE);
  EXPECT_EQ(Current(th), 8);
}

TEST_F(CursorTest, ABlockRefusedOnEntryLeavesTheCursorWithoutABlock) {
  struct Case {
    const char* desc;
    PxBlockFix fix;
  };
  const Case cases[] = {
      {"a record count that is no whole number of records", {2, {}, {}, 1}},
      {"a link beyond the file", {2, 40, {}, {}}},
      {"the chain ends at a block that is not the last", {2, 0, {}, {}}},
      {"an empty block inside the chain", {2, {}, {}, -2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desc);
    PxTableSpec t = Numbered({2, 2, 2});
    t.blockFixes = {c.fix};
    TABLEHANDLE th = OpenNumbered(t);
    RCB* cursor = Cursor(th);
    ASSERT_EQ(PXRECGOTO(th, 2), 0);
    ASSERT_EQ(PXRECNEXT(th), 0) << "the next block is entered only when its record is needed";
    EXPECT_EQ(PXRECGET(th, rh_), PXERR_TABLECORRUPTED);
    EXPECT_EQ(cursor->block, nullptr);
    // Every later step that would read through the block says so again.
    EXPECT_EQ(PXRECNEXT(th), PXERR_TABLECORRUPTED);
    EXPECT_EQ(PXRECPREV(th), PXERR_TABLECORRUPTED);
    EXPECT_EQ(PXRECGET(th, rh_), PXERR_TABLECORRUPTED);
    EXPECT_EQ(PXRECGOTO(th, 1), PXERR_TABLECORRUPTED);
    // Going back to the start brings a sound block again.
    EXPECT_EQ(PXRECFIRST(th), 0);
    EXPECT_EQ(Current(th), 1);
    PXRECBUFCLOSE(rh_);
    Close(th);
  }
}

TEST_F(CursorTest, ATableWithoutBlocksGetsItsFirstBlockWrittenAtClose) {
  PxTableSpec t = Numbered({});
  t.recordsPerBlock.reset();
  WritePxTable("NUM.DB", t);
  PxLayout layout = PxTableLayout(t);
  ASSERT_EQ(layout.fileBlocks, 0);
  TABLEHANDLE th = Open("NUM");
  ASSERT_EQ(th, 1);
  RCB* cursor = Cursor(th);
  ASSERT_NE(cursor->block, nullptr);
  EXPECT_EQ(BLOCKNUM(cursor), 1);
  EXPECT_EQ(fileBlocks(cursor->rd), 1);
  EXPECT_EQ(PXRECFIRST(th), PXERR_TABLEEMPTY);
  Close(th);
  EXPECT_EQ(std::filesystem::file_size(dir_.File("NUM.DB")), layout.headerSize + layout.blockSize);
}

TEST_F(CursorTest, AKeyedCursorSavesTheKeyOfItsRecordAndFindsItAgain) {
  PxTableSpec t;
  t.fields = {PxShortField("Id"), PxAlphaField("Name", 4)};
  for (int i = 1; i <= 9; ++i)
    t.records.push_back({{PxShort(static_cast<std::int16_t>(i * 10)), PxAlpha("n" + std::to_string(i))}});
  t.keyFields = 1;
  t.recordsPerBlock = std::vector<int>{3, 3, 3};
  t.tableName = "KEYED.DB";
  WritePxTable("KEYED.DB", t);
  WritePxIndex("KEYED.PX", t);
  TABLEHANDLE th = Open("KEYED");
  ASSERT_EQ(th, 1);
  RCB* cursor = Cursor(th);
  ASSERT_NE(cursor->savedKey, nullptr) << "the open saves the first record's key";
  EXPECT_EQ(cursor->keySize, 2);
  EXPECT_EQ(cursor->savedKey[0], 0x80);
  EXPECT_EQ(cursor->savedKey[1], 10);

  ASSERT_EQ(PXRECGOTO(th, 7), 0);
  EXPECT_EQ(cursor->savedKey[1], 70);
  EXPECT_EQ(cursor->savedStamp, sxTableVersion(cursor->rd));
  ASSERT_EQ(PXRECFIRST(th), 0);
  EXPECT_EQ(cursor->savedKey[1], 10);
  cursor->savedKey[1] = 70;
  ASSERT_EQ(ISVALIDHANDLE(th), 1);
  ASSERT_EQ(Caught([] { EXPECT_EQ(CURSORRESTORE(), 1); }), 0);
  EXPECT_EQ(cursor->recNum, 7);

  // A key that is gone: the cursor stands on the next record, whose key is
  // now the saved one, and the restore reports 50.
  cursor->savedKey[1] = 55;
  PX_ERROR_CODE = 0;
  ASSERT_EQ(Caught([] { EXPECT_EQ(CURSORRESTORE(), 0); }), 0);
  EXPECT_EQ(PX_ERROR_CODE, PXERR_RECDELETED);
  EXPECT_EQ(cursor->recNum, 6);
  EXPECT_EQ(cursor->savedKey[1], 60);
}

// Stepping inside a block skips the general step; on a keyed table of
// blocks of several sizes every step, inside a block or across one, still
// lands on the next record and saves its key.
TEST_F(CursorTest, EveryStepOfAKeyedWalkSavesTheKeyOfItsRecord) {
  PxTableSpec t;
  t.fields = {PxShortField("Id"), PxAlphaField("Name", 4)};
  for (int i = 1; i <= 12; ++i)
    t.records.push_back({{PxShort(static_cast<std::int16_t>(i)), PxAlpha("n" + std::to_string(i))}});
  t.keyFields = 1;
  t.recordsPerBlock = std::vector<int>{1, 4, 2, 5};
  t.tableName = "WALK.DB";
  WritePxTable("WALK.DB", t);
  WritePxIndex("WALK.PX", t);
  TABLEHANDLE th = Open("WALK");
  ASSERT_EQ(th, 1);
  ASSERT_EQ(PXRECBUFOPEN(th, &rh_), 0);
  RCB* cursor = Cursor(th);
  ASSERT_EQ(PXRECFIRST(th), 0);
  for (int i = 1; i <= 12; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Current(th), i);
    EXPECT_EQ(cursor->recNum, i);
    ASSERT_NE(cursor->savedKey, nullptr);
    EXPECT_EQ(cursor->savedKey[1], i);
    EXPECT_EQ(PXRECNEXT(th), i < 12 ? 0 : PXERR_ENDOFTABLE);
  }
  EXPECT_EQ(Current(th), 12);
}

TEST_F(CursorTest, AnUnkeyedCursorSavesNothing) {
  TABLEHANDLE th = OpenNumbered(Numbered({3}));
  ASSERT_EQ(PXRECNEXT(th), 0);
  EXPECT_EQ(Cursor(th)->savedKey, nullptr);
  ASSERT_EQ(ISVALIDHANDLE(th), 1);
  EXPECT_EQ(SXCURSORRESTORE(Cursor(th)), 1);
}

TEST_F(CursorTest, MoversOnAnInvalidHandleDoNothing) {
  TABLEHANDLE th = OpenNumbered(Numbered({3}));
  ASSERT_EQ(PXRECNEXT(th), 0);
  static PXCODE (*const moves[])(TABLEHANDLE) = {PXRECFIRST, PXRECLAST, PXRECNEXT, PXRECPREV};
  for (auto move : moves) {
    EXPECT_EQ(move(2), PXERR_INVALIDTABLEHANDLE);
    EXPECT_EQ(move(0), PXERR_INVALIDTABLEHANDLE);
  }
  EXPECT_EQ(PXRECGOTO(0x0101, 1), PXERR_INVALIDTABLEHANDLE);
  EXPECT_EQ(Current(th), 2);
  ISAM_STATE = ISAM_NOTSTARTED;
  EXPECT_EQ(PXRECFIRST(th), PXERR_NOTINITIALIZED);
  ISAM_STATE = ISAM_RUNNING;
  EXPECT_EQ(Current(th), 2);
}

}  // namespace
