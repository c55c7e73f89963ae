// Table open and close through the public calls on a started engine:
// handles, shared descriptors, refusals that leave nothing open, record
// buffers closed with their table, the halt after an internal error, and
// the sync routines on the cursors of a table's other handles.
#include "engine/tablecalls/tblopen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/catalogue/chains.h"
#include "engine/tables/handles.h"
#include "engine/catalogue/rcb.h"
#include "engine/records/recbuf.h"
#include "engine/storage/blockpool.h"
#include "engine/storage/rd.h"
#include "tests/engine/core/enginetest.h"
#include "tests/support/dbfwriter.h"
#include "tests/support/pxwriter.h"

namespace {

// Records a1 ... of a table (Name A8, Qty S): 101 records fill a 1 KB
// block.
PxTableSpec Numbered(int records, std::uint16_t keyFields = 0) {
  PxTableSpec t;
  t.fields = {PxAlphaField("Name", 8), PxShortField("Qty")};
  t.keyFields = keyFields;
  for (int i = 1; i <= records; ++i) {
    t.records.push_back({{PxAlpha("a" + std::to_string(i)), PxShort(static_cast<std::int16_t>(i))}});
  }
  t.tableName = "CUST.DB";
  t.blockSizeK = 1;
  return t;
}

std::string NameAt(RECORDHANDLE rh) {
  char buf[16] = "";
  EXPECT_EQ(PXGETALPHA(rh, 1, sizeof buf, buf), 0);
  return buf;
}

std::size_t Cursors() {
  std::size_t n = 0;
  for (RCB* c = ISAMRCBCHAIN; c != nullptr; c = c->nextRcb) ++n;
  return n;
}

bool AllSlotsFree() {
  for (std::int16_t s = 0; s < MAXTABLES; ++s)
    if (FHNDLLIST[s].rd != nullptr) return false;
  return true;
}

class TableOpenTest : public EngineTest {};

TEST_F(TableOpenTest, TwoSpellingsShareOneDescriptor) {
  WritePxTable("CUST.DB", Numbered(200));
  char second[] = "cust.db";
  TABLEHANDLE h1 = Open("CUST"), h2 = 0;
  ASSERT_EQ(h1, 1);
  ASSERT_EQ(PXTBLOPEN(second, &h2, 0, 0), 0);
  ASSERT_EQ(h2, 2);
  EXPECT_STREQ(second, "cust");  // the extension is cut in the caller's buffer
  EXPECT_EQ(FHNDLLIST[0].rd, FHNDLLIST[1].rd);
  EXPECT_NE(FHNDLLIST[0].rcb, FHNDLLIST[1].rcb);
  RD* rd = FHNDLLIST[0].rd;
  RECORDHANDLE rh = 0;
  ASSERT_EQ(PXRECBUFOPEN(h2, &rh), 0);
  ASSERT_EQ(PXRECGOTO(h2, 150), 0);
  // Closing one handle saves the table and closes its file; the other
  // handle reads on, the file reopened on demand.
  ASSERT_EQ(PXTBLCLOSE(h1), 0);
  EXPECT_EQ(rd->fileHandle, 0);
  EXPECT_EQ(ISAMRDCHAIN, rd);
  ASSERT_EQ(PXRECGET(h2, rh), 0);
  EXPECT_EQ(NameAt(rh), "a150");
  ASSERT_EQ(PXRECNEXT(h2), 0);
  ASSERT_EQ(PXRECGET(h2, rh), 0);
  EXPECT_EQ(NameAt(rh), "a151");
  EXPECT_EQ(PXTBLCLOSE(h2), 0);
}

TEST_F(TableOpenTest, HandlesRunOutAtTheLimitAndComeBack) {
  WritePxTable("CUST.DB", Numbered(3));
  for (TABLEHANDLE want = 1; want <= 5; ++want) ASSERT_EQ(Open("CUST"), want);
  char name[] = "CUST";
  TABLEHANDLE th = 99;
  EXPECT_EQ(PXTBLOPEN(name, &th, 0, 0), PXERR_OUTOFTABLEHANDLES);
  EXPECT_EQ(th, 0);
  EXPECT_EQ(Cursors(), 5u);  // the refused open left no cursor
  ASSERT_EQ(PXTBLCLOSE(2), 0);
  EXPECT_EQ(Open("CUST"), 2);
}

TEST_F(TableOpenTest, RefusedOpensLeaveNoHandle) {
  WritePxTable("CUST.DB", Numbered(3));
  PxTableSpec bad = Numbered(3);
  bad.fix.recordSize = 3;  // does not fit the field widths
  WritePxTable("BAD.DB", bad);
  // A last block that cannot be right is met when the open loads it.
  PxTableSpec tail = Numbered(250);
  tail.blockFixes = {{3, std::nullopt, std::nullopt, std::int16_t{7}}};
  WritePxTable("TAIL.DB", tail);
  // Counted empty, though its one block holds records.
  PxTableSpec uncounted = Numbered(3);
  uncounted.fix.numRecords = 0;
  WritePxTable("UNCOUNT.DB", uncounted);
  static const struct {
    const char* name;
    PXCODE code;
  } cases[] = {
      {"MISSING", PXERR_TABLENOTFOUND},
      {"BAD", PXERR_TABLECORRUPTED},
      {"TAIL", PXERR_TABLECORRUPTED},
      {"UNCOUNT", PXERR_TABLECORRUPTED},
      {"TOOLONGNAME", PXERR_INVALIDTABLENAME},
      {"", PXERR_INVALIDTABLENAME},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = c.name;
    TABLEHANDLE th = 77;
    EXPECT_EQ(PXTBLOPEN(name.data(), &th, 0, 0), c.code);
    EXPECT_EQ(th, 0);
    EXPECT_TRUE(AllSlotsFree());
    EXPECT_EQ(Cursors(), 0u);
  }
  EXPECT_EQ(Open("CUST"), 1);
}

// A header counting 2^31 - 1 records, as many as its count can say and
// more than any chain of blocks holds: the table opens, its records read
// up to the chain's end, and a step that would count past it is refused,
// keyed or not; no record number overflows on the way.
TEST_F(TableOpenTest, TheLargestRecordCountOpensAndIsRefusedWhereTheChainEnds) {
  for (std::uint16_t keyFields : {0, 1}) {
    SCOPED_TRACE(keyFields);
    PxTableSpec t = Numbered(3, keyFields);
    t.fix.numRecords = 0x7fffffff;
    std::string stem = keyFields ? "KEYED" : "HEAP";
    t.tableName = stem + ".DB";
    WritePxTable(stem + ".DB", t);
    if (keyFields) {
      PxIndexSpec index;
      index.indexName = stem + ".PX";
      WritePxIndex(stem + ".PX", t, index);
    }
    TABLEHANDLE th = Open(stem);
    ASSERT_NE(th, 0);
    RECORDHANDLE rh = 0;
    ASSERT_EQ(PXRECBUFOPEN(th, &rh), 0);
    ASSERT_EQ(PXRECGOTO(th, 2), 0);
    // Refused where it stands: the place behind the last record has no number.
    EXPECT_EQ(PXRECLAST(th), PXERR_TABLECORRUPTED);
    ASSERT_EQ(PXRECGET(th, rh), 0);
    EXPECT_EQ(NameAt(rh), "a2");
    ASSERT_EQ(PXRECNEXT(th), 0);
    EXPECT_EQ(PXRECNEXT(th), PXERR_TABLECORRUPTED);
    // The primary index holds three records, not the count's.
    EXPECT_EQ(PXRECGOTO(th, 0x7fffffff), keyFields ? PXERR_PRIMARYCORRUPTED : PXERR_TABLECORRUPTED);
    EXPECT_EQ(PXTBLCLOSE(th), 0);
  }
}

TEST_F(TableOpenTest, IndexIdsRefusedAndTheTableClosedAgain) {
  WritePxTable("CUST.DB", Numbered(3));
  static const struct {
    PXINT16 indexId;
    PXCODE code;
  } cases[] = {
      {3, PXERR_INVALIDFIELDHANDLE},  // beyond the two fields
      {-1, PXERR_INVALIDFIELDHANDLE},
      {2, PXERR_SECINDEXNOTFOUND},    // no index on the field
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.indexId);
    char name[] = "CUST";
    TABLEHANDLE th = 77;
    EXPECT_EQ(PXTBLOPEN(name, &th, c.indexId, 0), c.code);
    EXPECT_EQ(th, 0);
    EXPECT_TRUE(AllSlotsFree());
    EXPECT_EQ(Cursors(), 0u);
  }
}

TEST_F(TableOpenTest, KeyedTableWithoutItsIndexOpensUnkeyed) {
  PxTableSpec t = Numbered(30, 1);
  WritePxTable("CUST.DB", t);
  TABLEHANDLE th = Open("CUST");
  ASSERT_EQ(th, 1);
  PXINT16 keys = 9;
  EXPECT_EQ(PXKEYNFLDS(th, &keys), 0);
  EXPECT_EQ(keys, 0);
  EXPECT_EQ(FHNDLLIST[0].syncRoutine, FNSYNCHEAP);
  RECORDHANDLE rh = 0;
  ASSERT_EQ(PXRECBUFOPEN(th, &rh), 0);
  ASSERT_EQ(PXRECLAST(th), 0);
  ASSERT_EQ(PXRECGET(th, rh), 0);
  EXPECT_EQ(NameAt(rh), "a30");
  // With the index beside it the same table opens keyed.
  ASSERT_EQ(PXTBLCLOSE(th), 0);
  ASSERT_EQ(PXEXIT(), 0);
  PxIndexSpec index;
  index.indexName = "CUST.PX";
  WritePxIndex("CUST.PX", t, index);
  ASSERT_EQ(PXINIT(), 0);
  th = Open("CUST");
  ASSERT_EQ(th, 1);
  EXPECT_EQ(PXKEYNFLDS(th, &keys), 0);
  EXPECT_EQ(keys, 1);
  EXPECT_EQ(FHNDLLIST[0].syncRoutine, FNSYNCINDEX);
  ASSERT_NE(FHNDLLIST[0].rcb->indexRcb, nullptr);
}

TEST_F(TableOpenTest, CloseTwiceAndRecordBuffersGoWithTheirHandle) {
  WritePxTable("CUST.DB", Numbered(3));
  TABLEHANDLE a = Open("CUST"), b = Open("CUST");
  RECORDHANDLE ra = 0, rb = 0;
  ASSERT_EQ(PXRECBUFOPEN(a, &ra), 0);
  ASSERT_EQ(PXRECBUFOPEN(b, &rb), 0);
  ASSERT_EQ(PXTBLCLOSE(a), 0);
  EXPECT_EQ(PXTBLCLOSE(a), PXERR_INVALIDTABLEHANDLE);
  EXPECT_EQ(PXRECBUFCLOSE(ra), PXERR_INVALIDRECHANDLE);  // closed with its table
  EXPECT_EQ(PXRECGET(b, rb), 0);
  EXPECT_EQ(NameAt(rb), "a1");
  EXPECT_EQ(PXRECBUFCLOSE(rb), 0);
  EXPECT_EQ(PXTBLCLOSE(0), PXERR_INVALIDTABLEHANDLE);
}

// A table with no block yet is written back at close, which reopens its
// file when the budget of two files made the engine close it; read-only or
// gone by then, the write-back fails. The slot is free all the same, and
// so must be the buffers opened on it: one left behind would take the next
// table's records in that slot, whatever their length.
TEST_F(TableOpenTest, AFailedWriteBackStillClosesTheBuffers) {
  PxTableSpec wide;
  wide.fields = {PxAlphaField("Text", 200), PxShortField("Qty")};
  wide.records = {{{PxAlpha("w1"), PxShort(1)}}};
  for (bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly ? "read-only" : "gone");
    ASSERT_EQ(PXEXIT(), 0);
    ASSERT_EQ(PXSETDEFAULTS(0, 0, 0, 0, 2, nullptr), 0);
    ASSERT_EQ(PXINIT(), 0);
    WritePxTable("CUST.DB", Numbered(0));
    WritePxTable("T2.DB", Numbered(3));
    WritePxTable("WIDE.DB", wide);
    TABLEHANDLE cust = Open("CUST");
    ASSERT_EQ(cust, 1);
    RECORDHANDLE rh = 0;
    ASSERT_EQ(PXRECBUFOPEN(cust, &rh), 0);
    TABLEHANDLE t2 = Open("T2");
    TABLEHANDLE wideTh = Open("WIDE");
    ASSERT_EQ(wideTh, 3);
    ASSERT_EQ(FHNDLLIST[0].rd->fileHandle, 0) << "the budget closed the table's file";
    // A file handle is free again: the write-back fails on the file itself.
    ASSERT_EQ(PXTBLCLOSE(t2), 0);
    if (readOnly) {
      std::filesystem::permissions("CUST.DB", std::filesystem::perms::owner_read);
    } else {
      std::filesystem::remove("CUST.DB");
    }
    EXPECT_NE(PXTBLCLOSE(cust), 0);
    EXPECT_EQ(FHNDLLIST[0].rd, nullptr) << "the slot is free";
    EXPECT_EQ(PXRECBUFCLOSE(rh), PXERR_INVALIDRECHANDLE) << "closed with its table";
    // The next table in the slot: the old record handle names nothing.
    ASSERT_EQ(PXTBLCLOSE(wideTh), 0);
    ASSERT_EQ(Open("WIDE"), cust);
    EXPECT_EQ(PXRECGET(cust, rh), PXERR_INVALIDRECHANDLE);
    // The shut-down writes the table back, into a sound file now.
    std::filesystem::remove("CUST.DB");
    WritePxTable("CUST.DB", Numbered(0));
    ASSERT_EQ(PXEXIT(), 0);
    ASSERT_EQ(PXINIT(), 0);
    RESETDEFAULTS();
  }
}

TEST_F(TableOpenTest, TableWithoutABlockGetsBlockOneAtClose) {
  PxTableSpec t = Numbered(0);
  WritePxTable("CUST.DB", t);
  PxLayout layout = PxTableLayout(t);
  ASSERT_EQ(layout.fileBlocks, 0);
  ASSERT_EQ(std::filesystem::file_size("CUST.DB"), layout.headerSize);
  TABLEHANDLE th = Open("CUST");
  ASSERT_EQ(th, 1);
  EXPECT_EQ(PXRECFIRST(th), PXERR_TABLEEMPTY);
  ASSERT_EQ(PXTBLCLOSE(th), 0);
  std::string file = ReadFile("CUST.DB");
  ASSERT_EQ(file.size(), layout.headerSize + layout.blockSize);
  EXPECT_EQ(static_cast<unsigned char>(file[0x0c]), 1);  // fileBlocks
  EXPECT_EQ(static_cast<unsigned char>(file[0x0e]), 1);  // firstBlock
}

TEST_F(TableOpenTest, SaveClosesFilesAndHandlesStayUsable) {
  WritePxTable("CUST.DB", Numbered(100));
  TABLEHANDLE th = Open("CUST");
  RECORDHANDLE rh = 0;
  ASSERT_EQ(PXRECBUFOPEN(th, &rh), 0);
  ASSERT_EQ(PXSAVE(), 0);
  EXPECT_EQ(FHNDLLIST[0].rd->fileHandle, 0);
  ASSERT_EQ(PXRECGOTO(th, 99), 0);
  ASSERT_EQ(PXRECGET(th, rh), 0);
  EXPECT_EQ(NameAt(rh), "a99");
}

// A table whose header says fewer blocks are written than it has: the last
// block, made changed, cannot be saved without the ones before it, and the
// save halts the engine with internal error 203.
TEST_F(TableOpenTest, HaltAfterAFailedSaveReleasesEverything) {
  PxTableSpec t = Numbered(300);
  t.fix.writtenBlocks = 1;
  WritePxTable("GAP.DB", t);
  WritePxTable("CUST.DB", Numbered(3));
  TABLEHANDLE gap = Open("GAP"), cust = Open("CUST");
  ASSERT_EQ(gap, 1);
  ASSERT_EQ(cust, 2);
  RECORDHANDLE rh = 0;
  ASSERT_EQ(PXRECBUFOPEN(cust, &rh), 0);
  ASSERT_EQ(PXRECLAST(gap), 0);
  RCB* cursor = FHNDLLIST[0].rcb;
  ASSERT_NE(BLOCKNUM(cursor), 1);
  DIRTY(cursor);
  EXPECT_EQ(PXSAVE(), 203);
  EXPECT_EQ(ISAM_STATE, ISAM_HALTED);
  EXPECT_EQ(FHNDLLIST, nullptr);
  EXPECT_EQ(RECBUFLIST, nullptr);
  EXPECT_EQ(ISAMRDCHAIN, nullptr);
  EXPECT_EQ(ISAMRCBCHAIN, nullptr);
  EXPECT_EQ(SWAPBUF, nullptr);
  EXPECT_EQ(PXRECGET(cust, rh), PXERR_PREVIOUSFATAL);
  // A new start finds the tables as they were on disk.
  ASSERT_EQ(PXINIT(), 0);
  TABLEHANDLE again = Open("GAP");
  ASSERT_EQ(again, 1);
  ASSERT_EQ(PXRECBUFOPEN(again, &rh), 0);
  ASSERT_EQ(PXRECGOTO(again, 300), 0);
  ASSERT_EQ(PXRECGET(again, rh), 0);
  EXPECT_EQ(NameAt(rh), "a300");
}

// A keyed table's maintained secondary indexes (its .X?? files of type 5,
// each with its own .Y?? index) are loaded at open and get cursors at the
// front of the table cursor's list; a stale one is forgotten again.
TEST_F(TableOpenTest, MaintainedSecondaryIndexesGetCursorsAtOpen) {
  PxTableSpec table = Numbered(20, 1);
  WritePxTable("CUST.DB", table);
  PxIndexSpec primary;
  primary.indexName = "CUST.PX";
  WritePxIndex("CUST.PX", table, primary);
  auto secondary = [&](const char* name, const char* indexName, std::uint8_t stamp) {
    PxTableSpec sx = Numbered(20, 1);
    sx.fields = {PxShortField("Qty"), PxAlphaField("Name", 8)};
    for (auto& r : sx.records) std::swap(r.values[0], r.values[1]);
    sx.tableName = name;
    sx.fix.fileType = 5;
    sx.patches = {{0x15, std::string(1, '\x02')}, {0x2f, std::string(1, static_cast<char>(stamp))}};
    WritePxTable(name, sx);
    PxIndexSpec index;
    index.indexName = indexName;
    index.fix.fileType = 4;
    WritePxIndex(indexName, sx, index);
  };
  const auto current = PxIndexStamp(table);
  secondary("CUST.X02", "CUST.Y02", current);
  secondary("CUST.X03", "CUST.Y03", static_cast<std::uint8_t>(current + 1));
  TABLEHANDLE th = Open("CUST");
  ASSERT_EQ(th, 1);
  RCB* cursor = FHNDLLIST[0].rcb;
  ASSERT_NE(cursor->sxRcb, nullptr);
  EXPECT_EQ(cursor->sxRcb->sxRcb, nullptr);
  EXPECT_EQ(fileType(cursor->sxRcb->rd), 5);
  EXPECT_EQ(cursor->sxRcb->recNum, 1);
  EXPECT_NE(cursor->keyBuf, nullptr);
  std::size_t sxOnChain = 0;
  for (RD* p = ISAMRDCHAIN; p != nullptr; p = p->nextRd) sxOnChain += fileType(p) == 5 ? 1 : 0;
  EXPECT_EQ(sxOnChain, 1u);
  ASSERT_EQ(PXTBLCLOSE(th), 0);
  EXPECT_EQ(Cursors(), 0u);
}

// With the smallest pool (two groups of four slots) and tables of 4 KB
// blocks, an open finds no free group for a block while it is under way:
// internal error 129 halts the engine with the new handle's cursors in no
// handle entry. Met when the first block is placed (the cursor is the one
// being opened) or when the last block is loaded (by a second cursor).
TEST_F(TableOpenTest, HaltWhileOpeningReleasesTheHalfOpenedTable) {
  static const struct {
    const char* what;
    std::vector<std::string> openFirst;
    const char* name;
  } cases[] = {
      {"first block", {"ONE", "TWO"}, "THREE"},
      {"last block", {"ONE"}, "BIG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (ISAM_STATE == ISAM_RUNNING) {
      ASSERT_EQ(PXEXIT(), 0);
    }
    ASSERT_EQ(PXSETDEFAULTS(8, 0, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(PXINIT(), 0);
    for (const char* name : {"ONE", "TWO", "THREE", "BIG"}) {
      PxTableSpec t = Numbered(std::string(name) == "BIG" ? 900 : 10);
      t.blockSizeK = 4;
      WritePxTable(std::string(name) + ".DB", t);
    }
    for (const std::string& name : c.openFirst) ASSERT_NE(Open(name), 0);
    PXCODE code = 0;
    EXPECT_EQ(Open(c.name, &code), 0);
    EXPECT_EQ(code, PXERR_OUTOFSWAPBUF);
    EXPECT_EQ(ISAM_STATE, ISAM_HALTED);
    EXPECT_EQ(ADDTBLRCB, nullptr);
    EXPECT_EQ(ISAMRCBCHAIN, nullptr);
    EXPECT_EQ(ISAMRDCHAIN, nullptr);
    EXPECT_EQ(SWAPBUF, nullptr);
    ASSERT_EQ(PXINIT(), 0);
    EXPECT_EQ(Open(c.name), 1);
  }
}

// The sync routines, run on the cursor of a second handle on the table as
// the record-changing code would run them after a change through the
// first handle.
TEST_F(TableOpenTest, OtherHandlesFollowAChange) {
  WritePxTable("CUST.DB", Numbered(100));
  TABLEHANDLE first = Open("CUST"), second = Open("CUST");
  ASSERT_EQ(FHNDLLIST[1].syncRoutine, FNSYNCHEAP);
  RCB* other = FHNDLLIST[1].rcb;
  ASSERT_EQ(PXRECGOTO(second, 10), 0);
  ASSERT_EQ(PXRECGOTO(first, 3), 0);  // the changing handle is the current one
  std::uint16_t block = BLOCKNUM(other);
  std::uint8_t* place = other->currRec;
  static const struct {
    const char* what;
    std::int16_t operation;
    std::int32_t recNum;
    std::uint16_t block1, block2;
    std::int32_t wantRecNum;
    int wantStep;  // records the place moved
  } cases[] = {
      {"insert before, same block", SYNC_INSERTED, 5, 1, 0, 11, 1},
      {"insert before, other blocks", SYNC_INSERTED, 5, 2, 3, 11, 0},
      {"insert at the record", SYNC_INSERTED, 10, 0, 1, 11, 1},
      {"insert behind", SYNC_INSERTED, 11, 1, 0, 10, 0},
      {"remove before, same block", SYNC_REMOVED, 4, 1, 0, 9, -1},
      {"remove before, other block", SYNC_REMOVED, 4, 2, 1, 9, 0},
      {"remove behind", SYNC_REMOVED, 30, 1, 0, 10, 0},
      {"rewrite", SYNC_REWRITTEN, 5, 1, 0, 10, 0},
      {"keyed change", SYNC_KEYEDCHANGE, 5, 1, 0, 10, 0},
  };
  ASSERT_EQ(block, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    other->recNum = 10;
    other->currRec = place;
    other->lostBlock = 0;
    UPDATENOTIFY(c.operation, c.recNum, c.block1, c.block2);
    EXPECT_EQ(other->recNum, c.wantRecNum);
    EXPECT_EQ(other->currRec - place, c.wantStep * static_cast<int>(other->recordSize));
    EXPECT_EQ(other->lostBlock, 0);
  }
  // The changing handle's own cursor is never touched.
  RCB* own = FHNDLLIST[0].rcb;
  std::int32_t ownRecNum = own->recNum;
  UPDATENOTIFY(SYNC_INSERTED, 1, 1, 0);
  EXPECT_EQ(own->recNum, ownRecNum);
}

TEST_F(TableOpenTest, KeyedAndIndexHandlesAreMarkedOutOfSync) {
  TBUF entry{};
  RCB cursor{};
  entry.rcb = &cursor;
  std::uint8_t block[64] = {};
  block[BLK_LASTOFFSET] = 20;  // three records of 10 bytes
  cursor.block = block;
  cursor.firstRec = block + BLK_RECORDS;
  cursor.recordSize = 10;
  static const struct {
    const char* what;
    void (*routine)(TBUF*, std::int16_t, std::int32_t, std::uint16_t, std::uint16_t);
    std::int16_t operation;
    std::int32_t recNum;
    std::uint16_t lost;
    bool refreshed;
  } cases[] = {
      {"keyed: change", FNSYNCINDEX, SYNC_KEYEDCHANGE, 1, 1, false},
      {"keyed: rewrite", FNSYNCINDEX, SYNC_REWRITTEN, 1, 0, false},
      {"keyed: insert behind", FNSYNCINDEX, SYNC_INSERTED, 8, 0, true},
      {"keyed: remove behind", FNSYNCINDEX, SYNC_REMOVED, 8, 0, true},
      {"keyed: insert before", FNSYNCINDEX, SYNC_INSERTED, 5, 1, false},
      {"keyed: remove at", FNSYNCINDEX, SYNC_REMOVED, 7, 1, false},
      {"index handle: any", FNSYNCSECINDEX, SYNC_REWRITTEN, 100, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cursor.recNum = 7;
    cursor.lostBlock = 0;
    cursor.lastRec = nullptr;
    MARKCURSORSINSYNC();
    c.routine(&entry, c.operation, c.recNum, 1, 0);
    EXPECT_EQ(cursor.lostBlock, c.lost);
    EXPECT_EQ(CURSORMAYBELOST(), c.lost != 0) << "the record-level frame is told of a lost cursor";
    EXPECT_EQ(cursor.lastRec, c.refreshed ? block + BLK_RECORDS + 20 : nullptr);
  }
  // An unkeyed table's handle with an image area always finds its place again.
  entry.imAreaNum = 1;
  cursor.lostBlock = 0;
  MARKCURSORSINSYNC();
  FNSYNCHEAP(&entry, SYNC_REWRITTEN, 1, 1, 0);
  EXPECT_EQ(cursor.lostBlock, 1);
  EXPECT_TRUE(CURSORMAYBELOST());
}

}  // namespace
