// Re-synchronising an out-of-sync cursor by its saved key: the table is
// rewritten under the open handle by the fixture writer (same header
// counters, records moved between blocks or a key changed) and its blocks
// dropped from the pool, as another program's change would have them.
#include <string>
#include <vector>

#include "engine/records/recbuf.h"
#include "engine/storage/blockpool.h"
#include "tests/engine/index/indextest.h"

namespace {

class KeySyncTest : public IndexTest {
 protected:
  static PxIndexSpec Index() {
    PxIndexSpec index;
    index.entriesPerBlock = 3;
    return index;
  }
  // Rewrites CUST under the handle and drops its blocks and its index's.
  void ChangeUnder(TABLEHANDLE th, const PxTableSpec& table) {
    Write(table, Index());
    MakeCurrent(th);
    RD* rd = CURRRD;
    ASSERT_EQ(Run([rd] {
                RFLUSH(rd);
                RFLUSH(rd->indexRd);
              }),
              0);
    EXPECT_EQ(CURRRCB->lostBlock, 1);
    EXPECT_TRUE(CURSORMAYBELOST());
  }
  std::pair<RECORDNUMBER, std::int32_t> Where(TABLEHANDLE th) {
    std::int32_t id = IdAt(th);
    RECORDNUMBER n = 0;
    EXPECT_EQ(PXRECNUM(th, &n), 0);
    return {n, id};
  }
};

TEST_F(KeySyncTest, AnOutOfSyncCursorIsPutBackOnItsRecord) {
  Write(Numbered(60, std::vector<int>(15, 4)), Index());
  TABLEHANDLE th = OpenCurrent();
  ASSERT_EQ(PXRECGOTO(th, 25), 0);
  // Every cursor is in sync: record operations stop asking, until the
  // flush below marks the cursors lost.
  ASSERT_EQ(PXRECNEXT(th), 0);
  ASSERT_EQ(PXRECPREV(th), 0);
  EXPECT_FALSE(CURSORMAYBELOST());
  // The same records, now 1 in each of the first 14 blocks and 46 in the
  // last: record 25 has moved from block 7 to block 15.
  std::vector<int> moved(14, 1);
  moved.push_back(46);
  ChangeUnder(th, Numbered(60, moved));
  ASSERT_EQ(PXRECNEXT(th), 0);
  EXPECT_EQ(CURRRCB->lostBlock, 0);
  EXPECT_EQ(Where(th), std::make_pair(RECORDNUMBER{26}, std::int32_t{260}));
  ASSERT_EQ(PXRECPREV(th), 0);
  EXPECT_EQ(Where(th), std::make_pair(RECORDNUMBER{25}, std::int32_t{250}));
}

TEST_F(KeySyncTest, AGoneRecordGives50AndTheClosestPlace) {
  Write(Numbered(60, std::vector<int>(15, 4)), Index());
  TABLEHANDLE th = OpenCurrent();
  ASSERT_EQ(PXRECGOTO(th, 25), 0);
  PxTableSpec changed = Numbered(60, std::vector<int>(15, 4));
  changed.records[24].values[0] = PxLong(255);
  ChangeUnder(th, changed);
  // The move is not made: the cursor now stands where the key would be.
  EXPECT_EQ(PXRECNEXT(th), PXERR_RECDELETED);
  EXPECT_EQ(Where(th), std::make_pair(RECORDNUMBER{25}, std::int32_t{255}));
  ASSERT_EQ(PXRECNEXT(th), 0);
  EXPECT_EQ(Where(th), std::make_pair(RECORDNUMBER{26}, std::int32_t{260}));
}

}  // namespace
