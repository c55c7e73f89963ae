// Going to a record by number through the index: one-block and many-level
// trees, behind the last record, the reads it costs, and indexes whose
// counts are two bytes wide.
#include <string>
#include <vector>

#include "engine/index/xdpt.h"
#include "engine/records/cursor.h"
#include "engine/records/recbuf.h"
#include "engine/records/recops.h"
#include "tests/engine/index/indextest.h"

namespace {

class XdptTest : public IndexTest {};

TEST_F(XdptTest, OneBlockTable) {
  Write(Numbered(8));
  TABLEHANDLE th = OpenCurrent();
  RCB* cursor = CURRRCB;
  ASSERT_EQ(Run([&] { XDPT(cursor, 5); }), 0);
  EXPECT_EQ(cursor->recNum, 5);
  EXPECT_EQ(KeyOf(cursor->currRec), 50);
  ASSERT_EQ(Run([&] { XDPT(cursor, 9); }), 0);
  EXPECT_EQ(cursor->recNum, 9);
  EXPECT_EQ(ATTABLEEND(cursor), 1);
  EXPECT_EQ(PXTBLCLOSE(th), 0);
}

TEST_F(XdptTest, GotoAcrossLevelsGivesTheChainsRecords) {
  // 61 records, 4 per block (the last holds one), 3 entries per index
  // block: a tree of three levels over 16 data blocks.
  std::vector<int> perBlock(15, 4);
  perBlock.push_back(1);
  PxIndexSpec index;
  index.entriesPerBlock = 3;
  Write(Numbered(61, perBlock), index);
  TABLEHANDLE th = OpenCurrent();
  EXPECT_EQ(indexLevels(CURRRD->indexRd), 3);
  static const std::int32_t order[] = {61, 1, 33, 32, 5, 4, 60, 17, 16, 2, 48, 49};
  for (std::int32_t n : order) {
    SCOPED_TRACE(n);
    ASSERT_EQ(PXRECGOTO(th, n), 0);
    EXPECT_EQ(IdAt(th), 10 * n);
    RECORDNUMBER at = 0;
    EXPECT_EQ(PXRECNUM(th, &at), 0);
    EXPECT_EQ(at, n);
  }
  // From a block placed by number the chain walks on to both ends.
  ASSERT_EQ(PXRECGOTO(th, 30), 0);
  for (std::int32_t n = 31; n <= 61; ++n) {
    ASSERT_EQ(PXRECNEXT(th), 0) << n;
    EXPECT_EQ(IdAt(th), 10 * n);
  }
  EXPECT_EQ(PXRECNEXT(th), PXERR_ENDOFTABLE);
  ASSERT_EQ(PXRECGOTO(th, 30), 0);
  for (std::int32_t n = 29; n >= 1; --n) {
    ASSERT_EQ(PXRECPREV(th), 0) << n;
    EXPECT_EQ(IdAt(th), 10 * n);
  }
  EXPECT_EQ(PXRECPREV(th), PXERR_STARTOFTABLE);
  EXPECT_EQ(PXRECGOTO(th, 62), PXERR_OUTOFRANGE);
}

TEST_F(XdptTest, GotoReadsOneIndexBlockPerLevelAndOnlyTheWantedDataBlock) {
  PxIndexSpec index;
  index.entriesPerBlock = 3;
  Write(Numbered(60, std::vector<int>(15, 4)), index);
  TABLEHANDLE th = OpenCurrent();
  RD* table = CURRRD;
  RD* px = table->indexRd;
  BlockReads().clear();
  ASSERT_EQ(PXRECGOTO(th, 27), 0);  // block 7 of 15
  EXPECT_EQ(Reads(px), indexLevels(px));
  EXPECT_EQ(Reads(table), 1);
  EXPECT_EQ(IdAt(th), 270);
}

TEST_F(XdptTest, TwoByteCountsOfAnOldIndexReadUnsigned) {
  // 40 000 records of 169 per block: 237 data blocks; 200 entries per index
  // block put 33 800 records below the root's first entry, above what a
  // signed 16-bit count holds.
  PxTableSpec table;
  table.fields = {PxLongField("ID"), PxShortField("Q")};
  table.keyFields = 1;
  for (int i = 1; i <= 40000; ++i) table.records.push_back({{PxLong(10 * i), PxShort(1)}});
  PxIndexSpec index;
  index.fileVersion = 1;
  index.blockSizeK = 4;
  index.entriesPerBlock = 200;
  Write(table, index);
  TABLEHANDLE th = OpenCurrent();
  EXPECT_EQ(indexLevels(CURRRD->indexRd), 2);
  for (std::int32_t n : {1, 33800, 33801, 35000, 40000}) {
    SCOPED_TRACE(n);
    ASSERT_EQ(PXRECGOTO(th, n), 0);
    EXPECT_EQ(IdAt(th), 10 * n);
  }
}

}  // namespace
