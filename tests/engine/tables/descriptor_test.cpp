// Table descriptors: loading by full name, the primary-index attach and its
// stamp check, the chains, saving, closing, releasing and forgetting, and
// the questions asked of a loaded descriptor.
#include "engine/tables/descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/catalogue/chains.h"
#include "engine/catalogue/charorder.h"
#include "engine/catalogue/names.h"
#include "engine/catalogue/rcb.h"
#include "engine/catalogue/rdquery.h"
#include "engine/tables/handles.h"
#include "engine/tables/saveplace.h"
#include "engine/core/oslayer.h"
#include "engine/storage/blockpool.h"
#include "engine/storage/rd.h"
#include "tests/engine/core/coretest.h"
#include "tests/support/pxsamples.h"
#include "tests/support/pxwriter.h"
#include "tests/support/testdir.h"

namespace {

namespace fs = std::filesystem;

// The sample's fields are 5, 2 and 4 bytes wide, so a record takes 11 bytes. With one key field
// the key is the 5-byte Name.
PxTableSpec Cust(std::uint16_t keyFields = 0) { return PxCust(keyFields); }

// Counts only what nextRd links together. A primary index hangs off its table's indexRd instead,
// so a keyed table with its index counts as one.
std::size_t ChainLength() {
  std::size_t n = 0;
  for (RD* p = ISAMRDCHAIN; p != nullptr; p = p->nextRd) ++n;
  return n;
}

// Each test starts with empty chains and a budget of 20 file handles. The tests read AVAILHANDLES
// against that 20 to tell how many files are open, and the teardown fails any test that leaves a
// descriptor or a handle behind.
class DescriptorTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    Reset();
    OSINIT(20);
    ASSERT_EQ(Caught([] { SWAPINIT(32); }), 0);
  }
  void TearDown() override {
    // The tests link cursors that are local variables. When a failed assertion ends a test early,
    // such a cursor is still on the chain though its storage is gone, so the chain is cut before
    // RFORGALL can look at it.
    ISAMRCBCHAIN = nullptr;
    EXPECT_EQ(Caught([] { RFORGALL(); }), 0);
    EXPECT_EQ(ISAMRDCHAIN, nullptr);
    EXPECT_EQ(AVAILHANDLES, 20) << "a DOS handle was left open";
    SWAPFREE();
    Reset();
    CoreTest::TearDown();
  }
  // Drops the chain heads without freeing anything, so after a test it may run only once RFORGALL
  // has released the descriptors.
  static void Reset() {
    ISAMRDCHAIN = nullptr;
    ISAMRCBCHAIN = nullptr;
    REGFINDCODE = 0;
    SORTSIG = 0;
  }
  // Builds the full name, with drive, folder and extension, that RFIND and FNDREL are given. The
  // return copies it into a string, so it outlives the local buffer.
  std::string Full(const char* name) {
    std::array<char, NAMEBUFSIZE> out{};
    EXPECT_EQ(VALTBLNAME(name, out.data()), 1);
    return out.data();
  }
  // A refused load is no raise: it gives null and leaves its reason in REGFINDCODE. Only a raise
  // fails the expectation here, so callers check the pointer themselves.
  RD* Find(const char* name) {
    RD* rd = nullptr;
    const std::string full = Full(name);
    EXPECT_EQ(Caught([&] { rd = RFIND(full.c_str()); }), 0);
    return rd;
  }
  TestDir dir_;
};

TEST_F(DescriptorTest, TwoSpellingsOfOneNameShareOneLoad) {
  WritePxTable("CUST.DB", Cust());
  RD* first = Find("cust");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(AVAILHANDLES, 19);
  EXPECT_STREQ(RFILENAME(first), Full("cust").c_str());
  // Gone from disk: a second lookup must not touch the file.
  fs::remove("CUST.DB");
  // This spelling expands to the same full name. With the file removed, only the descriptor on the
  // chain can answer.
  EXPECT_EQ(Find("C:CUST"), first);
  EXPECT_EQ(ChainLength(), 1u);
  EXPECT_EQ(AVAILHANDLES, 19);
  EXPECT_EQ(ISONCHAIN("Cust"), first);
  EXPECT_EQ(ISONCHAIN("OTHER"), nullptr);
}

TEST_F(DescriptorTest, ADescriptorStaysCachedAfterItsFileIsClosed) {
  WritePxTable("CUST.DB", Cust());
  RD* rd = Find("CUST");
  ASSERT_NE(rd, nullptr);
  // RSAVE gives the file handle back but leaves the descriptor on the chain, so both lookups below
  // must return the same pointer with fileHandle still 0.
  ASSERT_EQ(Caught([&] { RSAVE(rd); }), 0);
  EXPECT_EQ(rd->fileHandle, 0);
  EXPECT_EQ(AVAILHANDLES, 20);
  RD* again = nullptr;
  ASSERT_EQ(Caught([&] { again = FNDREL(Full("CUST").c_str()); }), 0);
  EXPECT_EQ(again, rd);
  EXPECT_EQ(rd->fileHandle, 0) << "the header was read again";
  EXPECT_EQ(Caught([&] { again = STUB_REGFINDREL(Full("cust").c_str(), 0); }), 0);
  EXPECT_EQ(again, rd);
}

TEST_F(DescriptorTest, AKeyedTableGetsItsPrimaryIndexOffTheChain) {
  WritePxTable("CUST.DB", Cust(1));
  WritePxIndex("CUST.PX", Cust(1));
  RD* rd = Find("CUST");
  ASSERT_NE(rd, nullptr);
  ASSERT_NE(rd->indexRd, nullptr);
  EXPECT_EQ(ISINDEXED(rd), 1);
  EXPECT_EQ(ISINDEX(rd->indexRd), 1);
  EXPECT_EQ(KEYSIZE(rd), 5);
  // Two files are open, the table and its index: 20 - 2 = 18.
  EXPECT_EQ(AVAILHANDLES, 18);
  EXPECT_EQ(ChainLength(), 1u);
  std::string px = Full("CUST");
  px.replace(px.size() - 2, 2, "PX");
  EXPECT_STREQ(RFILENAME(rd->indexRd), px.c_str());
  // The index is not found by its own full name either; the way to it is through the table's
  // indexRd.
  EXPECT_EQ(INRDCHAIN(px.c_str()), nullptr);
}

// A keyed table that was never written: no block in the table, and a fresh
// primary index (root 1, no blocks, no levels), as the writer makes it.
TEST_F(DescriptorTest, AnEmptyKeyedTableLoadsWithItsFreshIndex) {
  PxTableSpec empty = Cust(1);
  empty.records.clear();
  WritePxTable("CUST.DB", empty);
  WritePxIndex("CUST.PX", empty);
  RD* rd = Find("CUST");
  ASSERT_NE(rd, nullptr) << REGFINDCODE;
  EXPECT_EQ(fileType(rd), FILE_KEYED);
  ASSERT_NE(rd->indexRd, nullptr);
  EXPECT_EQ(fileBlocks(rd->indexRd), 0);
  EXPECT_EQ(rootBlock(rd->indexRd), 1);
  EXPECT_EQ(numRecords(rd), 0);
}

// Only drive C exists: a table named on another drive is not found, even
// where a folder of the drive's name holds a table of that name. These are
// the steps of the existence test: the name, the chain, the load.
TEST_F(DescriptorTest, ATableOnAnotherDriveIsNotFound) {
  // On the host "d:" is an ordinary folder name, so the files do exist under that path. The lookup
  // must fail because of the drive, not because nothing is there.
  fs::create_directories("d:/DATA");
  WritePxTable("d:/DATA/CUST.DB", Cust(1));
  WritePxIndex("d:/DATA/CUST.PX", Cust(1));
  std::array<char, NAMEBUFSIZE> full{};
  ASSERT_EQ(VALTBLNAME("d:\\DATA\\CUST", full.data()), 1);
  EXPECT_STREQ(full.data(), "d:\\DATA\\CUST.DB");
  EXPECT_EQ(FINDFILE(full.data()), 0);
  EXPECT_EQ(ISONCHAIN(full.data()), nullptr);
  RD* rd = nullptr;
  EXPECT_EQ(Caught([&] { rd = FNDREL(full.data()); }), 0);
  EXPECT_EQ(rd, nullptr);
  EXPECT_EQ(REGFINDCODE, PXERR_TABLENOTFOUND);
  EXPECT_EQ(ISAMRDCHAIN, nullptr);
}

TEST_F(DescriptorTest, AMissingPrimaryIndexMakesTheTableUnkeyed) {
  WritePxTable("CUST.DB", Cust(1));
  RD* rd = Find("CUST");
  ASSERT_NE(rd, nullptr);
  // The file on disk still says keyed with one key field. The load changes the descriptor in
  // memory, so type, key count and key size all agree that there is no key.
  EXPECT_EQ(fileType(rd), FILE_UNKEYED);
  EXPECT_EQ(numKeyFields(rd), 0);
  EXPECT_EQ(KEYSIZE(rd), 0);
  EXPECT_EQ(rd->indexRd, nullptr);
  EXPECT_EQ(ISINDEXED(rd), 0);
}

TEST_F(DescriptorTest, RefusedLoadsLeaveNothingBehind) {
  // One more than the right stamp, cut to eight bits. A stamp of 255 wraps to 0, which still
  // differs, so the value is stale whatever the sample's stamp is.
  const std::uint8_t stale = static_cast<std::uint8_t>(PxIndexStamp(Cust(1)) + 1);
  struct Case {
    const char* what;
    PxTableSpec table;
    bool writeIndex;
    PxIndexSpec index;
    std::uint16_t sortSig;
    PXCODE code;  // 0: loads
  };
  std::vector<Case> cases;
  // A spec without fields makes the loop below skip writing the table, which is how this case gets
  // its missing file.
  cases.push_back({"no table file", {}, false, {}, 0, PXERR_TABLENOTFOUND});
  {
    PxTableSpec t = Cust();
    t.fix.numFields = 0;
    cases.push_back({"no fields", t, false, {}, 0, PXERR_TABLECORRUPTED});
  }
  {
    PxTableSpec t = Cust();
    t.fix.writeFailed = 1;
    cases.push_back({"write failed", t, false, {}, 0, PXERR_TABLECORRUPTED});
  }
  {
    PxTableSpec t = Cust();
    t.truncateAt = 87;
    cases.push_back({"87 bytes", t, false, {}, 0, PXERR_TABLECORRUPTED});
  }
  {
    PxTableSpec t = Cust();
    t.fix.sqlReplica = 1;
    cases.push_back({"sql replica", t, false, {}, 0, PXERR_TABLESQL});
  }
  // Files of the other kind: an index where the table should be, a table
  // where its index should be.
  for (std::uint8_t type : {FILE_PRIMARYINDEX, FILE_SXINDEX}) {
    PxTableSpec t = Cust();
    t.fix.fileType = type;
    cases.push_back({type == FILE_PRIMARYINDEX ? "a primary index as the table" : "an index of an index as the table",
                     t, false, {}, 0, PXERR_TABLECORRUPTED});
  }
  {
    PxIndexSpec x;
    x.fix.fileType = FILE_UNKEYED;
    cases.push_back({"a table as the index", Cust(1), true, x, 0, PXERR_PRIMARYCORRUPTED});
  }
  {
    PxIndexSpec x;
    x.fix.numFields = 0;
    x.fix.recordSize = 0;
    cases.push_back({"index without fields and of record size 0", Cust(1), true, x, 0, PXERR_PRIMARYCORRUPTED});
  }
  {
    PxIndexSpec x;
    x.truncateAt = 40;
    cases.push_back({"index header cut", Cust(1), true, x, 0, PXERR_PRIMARYCORRUPTED});
  }
  {
    PxIndexSpec x;
    x.fix.tableVersion = stale;
    cases.push_back({"stale stamp", Cust(1), true, x, 0, PXERR_PRIMARYOUTOFDATE});
  }
  {
    // Both the stamp and the sort order are wrong here. The expected code shows that the sort
    // difference is reported ahead of the stale stamp.
    PxIndexSpec x;
    x.fix.tableVersion = stale;
    x.fix.sortOrder = 7;
    cases.push_back({"stale, other index sort", Cust(1), true, x, 0, PXERR_SORTDIFFERENT});
  }
  {
    // Keys built under order 7 while the engine runs the built-in order.
    PxTableSpec t = Cust(1);
    t.sortSig = 7;
    cases.push_back({"built under another order", t, true, {}, 0, PXERR_SORTDIFFERENT});
    // The same files as in the case before, but SORTSIG is set to 7 as well, so the orders match
    // and the load succeeds.
    cases.push_back({"built under the order in force", t, true, {}, 7, 0});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Files of the case before must not leak into this one: a leftover CUST.PX would be attached
    // to the next keyed table. Removing a file that does not exist is no error.
    fs::remove("CUST.DB");
    fs::remove("CUST.PX");
    if (!c.table.fields.empty()) WritePxTable("CUST.DB", c.table);
    if (c.writeIndex) WritePxIndex("CUST.PX", c.table, c.index);
    SORTSIG = c.sortSig;
    // Cleared so that a code left by the case before cannot pass for this one's.
    REGFINDCODE = 0;
    RD* rd = Find("CUST");
    if (c.code == 0) {
      ASSERT_NE(rd, nullptr);
      EXPECT_NE(rd->indexRd, nullptr);
      // The one case that loads gives its descriptor back here, so the checks for an empty chain
      // and 20 free handles hold for every case.
      ASSERT_EQ(Caught([] { RFORGALL(); }), 0);
    } else {
      EXPECT_EQ(rd, nullptr);
      EXPECT_EQ(REGFINDCODE, c.code);
    }
    EXPECT_EQ(ISAMRDCHAIN, nullptr);
    EXPECT_EQ(AVAILHANDLES, 20);
  }
}

// An index whose header read raises (here: a regular file whose every read
// fails, this process's own memory image read from address 0; a pipe is no
// table file and is refused at open) ends the call; the table's
// half-loaded descriptor and both handles must go with it.
TEST_F(DescriptorTest, ARaiseWhileReadingTheIndexLeavesNothingBehind) {
  WritePxTable("CUST.DB", Cust(1));
  ASSERT_EQ(symlink("/proc/self/mem", "CUST.PX"), 0);
  const std::string full = Full("CUST");
  RD* rd = nullptr;
  // The raise leaves RFIND before it returns, so the assignment never happens and rd keeps its
  // null. This is unlike a refusal, where Caught gives 0.
  EXPECT_EQ(Caught([&] { rd = RFIND(full.c_str()); }), EX_ENGINE);
  EXPECT_EQ(rd, nullptr);
  EXPECT_EQ(ISAMRDCHAIN, nullptr);
  EXPECT_EQ(AVAILHANDLES, 20);
}

// Descriptors made by hand: only the file type and the link matter to the
// chain operations.
struct FakeRd {
  std::array<std::uint8_t, HDR_FIXEDSIZE> image{};
  RD rd{};
  // The file type is the byte at offset 4 of the header image. rd.image points into this same
  // object, so a FakeRd must not be copied or moved: the copy would read the original's image.
  explicit FakeRd(std::uint8_t type) {
    image[4] = type;
    rd.image = image.data();
  }
};

TEST_F(DescriptorTest, ChainOperationsKeepOrderAndSkipPrimaryIndexes) {
  FakeRd a(FILE_UNKEYED), b(FILE_KEYED), c(FILE_SXTABLE), d(FILE_UNKEYED), px(FILE_PRIMARYINDEX);
  LINKCURRRDCHAIN(&d.rd);
  a.rd.nextRd = &b.rd;
  b.rd.nextRd = &px.rd;
  px.rd.nextRd = &c.rd;
  // Takes the whole list a, b, px, c and puts its members on the front one by one, leaving out the
  // primary index. That reverses them ahead of d: c, b, a, d.
  ADDTOCURRRDCHAIN(&a.rd);
  std::vector<RD*> order;
  for (RD* p = CURRRDCHAIN(); p != nullptr; p = p->nextRd) order.push_back(p);
  EXPECT_EQ(order, (std::vector<RD*>{&c.rd, &b.rd, &a.rd, &d.rd}));
  UNLINKCURRRDCHAIN(&px.rd);  // never on the chain: nothing changes
  UNLINKCURRRDCHAIN(&b.rd);   // from the middle
  UNLINKCURRRDCHAIN(&c.rd);   // the head
  order.clear();
  for (RD* p = CURRRDCHAIN(); p != nullptr; p = p->nextRd) order.push_back(p);
  EXPECT_EQ(order, (std::vector<RD*>{&a.rd, &d.rd}));
  // The descriptors are local and were never loaded, so they must be off the chain before the
  // teardown's RFORGALL walks it.
  SETCURRRDCHAIN(nullptr);

  RCB r1{}, r2{}, r3{}, stray{};
  LINKCURRRCBCHAIN(&r1);
  LINKCURRRCBCHAIN(&r2);
  LINKCURRRCBCHAIN(&r3);
  // The chain is r3, r2, r1 here. Unlinking a cursor that is not on it changes nothing, and taking
  // r2 from the middle must join r3 to r1.
  UNLINKCURRRCBCHAIN(&stray);
  UNLINKCURRRCBCHAIN(&r2);
  EXPECT_EQ(CURRRCBCHAIN(), &r3);
  EXPECT_EQ(r3.nextRcb, &r1);
  UNLINKCURRRCBCHAIN(&r3);
  EXPECT_EQ(CURRRCBCHAIN(), &r1);
  SETCURRRCBCHAIN(nullptr);
}

TEST_F(DescriptorTest, ADescriptorInUseIsNotReleased) {
  WritePxTable("CUST.DB", Cust(1));
  WritePxIndex("CUST.PX", Cust(1));
  RD* rd = Find("CUST");
  ASSERT_NE(rd, nullptr);
  RD* index = rd->indexRd;
  RCB cursor{};
  cursor.rd = rd;
  LINKCURRRCBCHAIN(&cursor);
  // A cursor on the chain that points at the descriptor counts as use. RFREE1 then does nothing
  // and raises nothing.
  ASSERT_EQ(Caught([&] { RFREE1(rd); }), 0);
  EXPECT_EQ(ISAMRDCHAIN, rd);
  EXPECT_EQ(rd->indexRd, index) << "the index of a table in use went away";
  UNLINKCURRRCBCHAIN(&cursor);

  // A table handle holds it: the handle list's second slot.
  std::array<TBUF, 2> list{};
  list[1].rd = rd;
  FHNDLLIST = list.data();
  // MAXTABLES bounds the walk over the handle list, so it is lowered to the two entries this array
  // has.
  std::int16_t tables = MAXTABLES;
  MAXTABLES = 2;
  // The result is kept and asserted only after both globals are restored. An assertion that
  // returned earlier would leave FHNDLLIST pointing at a dead local array.
  std::int16_t caught = Caught([&] { RFORGET(rd); });
  FHNDLLIST = nullptr;
  MAXTABLES = tables;
  ASSERT_EQ(caught, 0);
  EXPECT_EQ(ISAMRDCHAIN, rd);
  EXPECT_EQ(rd->indexRd, index);

  // With no cursor or handle left the release goes through. DROPPEDRD must be cleared with it, or
  // it would point at freed memory.
  DROPPEDRD = rd;
  ASSERT_EQ(Caught([&] { RFREE1(rd); }), 0);
  EXPECT_EQ(ISAMRDCHAIN, nullptr);
  EXPECT_EQ(DROPPEDRD, nullptr);
}

TEST_F(DescriptorTest, ForgettingATableTakesItsSecondaryIndexes) {
  WritePxTable("CUST.DB", Cust(1));
  WritePxIndex("CUST.PX", Cust(1));
  PxTableSpec sx = Cust(1);
  sx.fix.fileType = FILE_SXTABLE;
  sx.tableName = "CUST.X02";
  WritePxTable("CUST.X02", sx);
  WritePxIndex("CUST.Y02", sx);
  WritePxTable("OTHER.DB", Cust());
  RD* other = Find("OTHER");
  RD* table = Find("CUST");
  ASSERT_NE(table, nullptr);
  RD* sxRd = nullptr;
  std::array<char, NAMEBUFSIZE> name{};
  MAKESXNAME(name.data(), table, 2);
  ASSERT_EQ(Caught([&] { sxRd = RFIND(name.data()); }), 0);
  ASSERT_NE(sxRd, nullptr);
  ASSERT_NE(sxRd->indexRd, nullptr);
  EXPECT_EQ(ISSXOF(sxRd, table), 1);
  EXPECT_EQ(ISSXOF(table, sxRd), 0);
  EXPECT_EQ(ISSXOF(other, table), 0);
  EXPECT_EQ(ChainLength(), 3u);
  // Five files are open: OTHER.DB, CUST.DB with CUST.PX, and CUST.X02 with CUST.Y02. Forgetting
  // CUST closes the last four, which brings the count from 15 to 19.
  EXPECT_EQ(AVAILHANDLES, 15);

  ASSERT_EQ(Caught([&] { RFORGET(table); }), 0);
  EXPECT_EQ(ISAMRDCHAIN, other);
  EXPECT_EQ(other->nextRd, nullptr);
  EXPECT_EQ(AVAILHANDLES, 19) << "only OTHER.DB stays open";
}

TEST_F(DescriptorTest, ForgetAllSurvivesATableBeforeItsSecondaryIndex) {
  WritePxTable("CUST.DB", Cust());
  PxTableSpec sx = Cust(1);
  sx.fix.fileType = FILE_SXTABLE;
  WritePxTable("CUST.X01", sx);
  WritePxIndex("CUST.Y01", sx);
  RD* table = Find("CUST");
  RD* sxRd = nullptr;
  std::array<char, NAMEBUFSIZE> name{};
  MAKESXNAME(name.data(), table, 1);
  ASSERT_EQ(Caught([&] { sxRd = RFIND(name.data()); }), 0);
  ASSERT_NE(sxRd, nullptr);
  // Put the table in front of its index, as a reordered chain may have it.
  UNLINKCURRRDCHAIN(table);
  // ADDTOCURRRDCHAIN adds a whole linked list, so the table's old link is cut first; otherwise
  // descriptors already on the chain could be added again.
  table->nextRd = nullptr;
  ADDTOCURRRDCHAIN(table);
  ASSERT_EQ(ISAMRDCHAIN, table);
  // Forgetting the table frees the index that follows it on the chain; the
  // walk must not go on to it.
  ASSERT_EQ(Caught([] { RFORGALL(); }), 0);
  EXPECT_EQ(ISAMRDCHAIN, nullptr);
  EXPECT_EQ(AVAILHANDLES, 20);
}

TEST_F(DescriptorTest, SaveAllAndCloseAllCloseEveryFile) {
  WritePxTable("CUST.DB", Cust(1));
  WritePxIndex("CUST.PX", Cust(1));
  WritePxTable("OTHER.DB", Cust());
  RD* a = Find("CUST");
  RD* b = Find("OTHER");
  ASSERT_TRUE(a != nullptr && b != nullptr);
  EXPECT_EQ(AVAILHANDLES, 17);
  ASSERT_EQ(Caught([] { CLOSEALL(); }), 0);
  EXPECT_EQ(AVAILHANDLES, 20);
  EXPECT_EQ(a->fileHandle, 0);
  EXPECT_EQ(a->indexRd->fileHandle, 0);
  ASSERT_EQ(Caught([&] { OPENFILE(a); OPENFILE(b); }), 0);
  // OPENFILE opens only the descriptor's own file. The primary index of the first table stays
  // closed, so two handles are in use and not three.
  EXPECT_EQ(AVAILHANDLES, 18);
  ASSERT_EQ(Caught([] { SAVEALL(); }), 0);
  EXPECT_EQ(AVAILHANDLES, 20);
  EXPECT_EQ(ChainLength(), 2u);
}

TEST_F(DescriptorTest, RunningOutOfHandlesClosesTheCachedTables) {
  WritePxTable("CUST.DB", Cust());
  WritePxTable("OTHER.DB", Cust());
  OSINIT(1);
  RD* a = Find("CUST");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(AVAILHANDLES, 0);
  // Without the upcall the OS layer has nothing to close.
  EXPECT_EQ(Find("OTHER"), nullptr);
  EXPECT_EQ(REGFINDCODE, PXERR_TABLENOTFOUND);
  UPCALL_CLOSEALL = CLOSEALL;
  // The only handle belongs to CUST.DB. The upcall closes that file, and the open of OTHER.DB then
  // goes through on the freed handle.
  RD* b = Find("OTHER");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->fileHandle, 0);
  EXPECT_NE(b->fileHandle, 0);
  // Closes OTHER.DB as well, so no file is open when the budget is set back to 20 below.
  ASSERT_EQ(Caught([] { SAVEALL(); }), 0);
  EXPECT_EQ(AVAILHANDLES, 1);
  OSINIT(20);  // for the teardown's count
}

TEST_F(DescriptorTest, KillDeletesTheTableAndItsIndex) {
  WritePxTable("CUST.DB", Cust(1));
  WritePxIndex("CUST.PX", Cust(1));
  UPCALL_REALNAME = REALNAME;
  RD* rd = Find("CUST");
  ASSERT_NE(rd, nullptr);
  ASSERT_EQ(Caught([&] { RKILL(rd); }), 0);
  EXPECT_FALSE(fs::exists("CUST.DB"));
  EXPECT_FALSE(fs::exists("CUST.PX"));
  EXPECT_EQ(ISAMRDCHAIN, nullptr);
}

TEST_F(DescriptorTest, FieldQueriesAndFileNames) {
  WritePxTable("CUST.DB", Cust(1));
  WritePxIndex("CUST.PX", Cust(1));
  RD* rd = Find("CUST");
  ASSERT_NE(rd, nullptr);
  // A field's type holds its width in the high byte and its type code in the low one, as in 5 *
  // 256 + 1 for Name. The offsets add up the widths before the field: 0, 5, 5 + 2 = 7.
  static const struct {
    std::uint16_t n;
    const char* name;
    std::uint16_t type;
    std::uint16_t offset;
  } fields[] = {{1, "Name", 5 * 256 + 1, 0}, {2, "Qty", 2 * 256 + 3, 5}, {3, "When", 4 * 256 + 2, 7}};
  std::array<std::uint8_t, 11> record{};
  for (const auto& f : fields) {
    SCOPED_TRACE(f.n);
    EXPECT_STREQ(FIELDNAME(rd, f.n), f.name);
    EXPECT_EQ(FIELDTYPE(rd, f.n), f.type);
    EXPECT_EQ(NTHFIELD(record.data(), rd, f.n), record.data() + f.offset);
  }
  // Fields count from 1 and the table has three, so 0 and 4 lie just outside at either end.
  EXPECT_EQ(FIELDTYPE(rd, 0), 0);
  EXPECT_EQ(FIELDTYPE(rd, 4), 0);
  EXPECT_STREQ(FIELDNAME(rd, 4), "");
  // Five bytes are offered for the two-byte field Qty. Only the first two may land, at offsets 5
  // and 6, with the neighbours at 4 and 7 left at zero.
  const std::uint8_t value[] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
  SETFIELD(record.data(), value, rd, 2);
  EXPECT_EQ(record[5], 0xAA);
  EXPECT_EQ(record[6], 0xBB);
  EXPECT_EQ(record[7], 0) << "copied beyond the field's width";
  EXPECT_EQ(record[4], 0);
  // FLDOFFSET counts the widths of the fields up to and including n, so for the last field it
  // gives the record size: 5 + 2 + 4 = 11.
  EXPECT_EQ(FLDOFFSET(rd, 3), 11);
  // The offsets kept from load agree with summing the widths, past the
  // last field too.
  for (std::uint16_t n = 0; n <= 5; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(FLDOFFSET(rd, n), FLDOFFSET(RDFIELDDESCS(rd), n));
  }

  const std::string full = RFILENAME(rd);
  // Cuts the two letters of the extension and keeps the dot.
  const std::string stem = full.substr(0, full.size() - 2);
  std::array<char, NAMEBUFSIZE> out{};
  MAKEXNAME(out.data(), rd);
  EXPECT_EQ(out.data(), stem + "PX");
  MAKESXNAME(out.data(), rd, 12);
  // The index number becomes two upper-case hexadecimal digits behind the X: 12 gives 0C, and 255
  // gives FF.
  EXPECT_EQ(out.data(), stem + "X0C");
  MAKESXNAME(out.data(), rd, 255);
  EXPECT_EQ(out.data(), stem + "XFF");
  MKRNAME(out.data(), rd);
  // This name has no extension, so the dot goes too. All of it is in lower case except the drive
  // letter, which is put back below.
  std::string lower = full.substr(0, full.size() - 3);
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  lower[0] = 'C';
  EXPECT_EQ(out.data(), lower);
}

TEST_F(DescriptorTest, TheIndexOfASecondaryIndexIsItsYFile) {
  FakeRd sx(FILE_SXTABLE);
  // namePointers holds offsets into the header image, the first being that of the file's own name.
  // The name's 13 characters and its end mark fit in the 20 bytes left there.
  std::array<std::uint16_t, 1> slots{HDR_FIXEDSIZE - 20};
  const char* name = "c:\\d\\CUST.X0C";
  std::memcpy(sx.image.data() + slots[0], name, std::strlen(name) + 1);
  sx.rd.namePointers = slots.data();
  std::array<char, NAMEBUFSIZE> out{};
  MAKEXNAME(out.data(), &sx.rd);
  EXPECT_STREQ(out.data(), "c:\\d\\CUST.Y0C");
  // Only a capital X is turned into Y. With a small x the name comes out unchanged.
  const char* noX = "c:\\d\\cust.x0c";
  std::memcpy(sx.image.data() + slots[0], noX, std::strlen(noX) + 1);
  MAKEXNAME(out.data(), &sx.rd);
  EXPECT_STREQ(out.data(), noX);
}

TEST_F(DescriptorTest, SavePlacePutsACursorBackOnItsRecord) {
  PxTableSpec t = Cust();
  t.blockSizeK = 1;
  t.records.resize(200, {{PxAlpha("z"), PxShort(9)}});
  WritePxTable("CUST.DB", t);
  RD* rd = Find("CUST");
  ASSERT_NE(rd, nullptr);
  ASSERT_GE(usedBlocks(rd), 2);
  RCB cursor{};
  cursor.rd = rd;
  // A cursor made by hand needs its record size set, because the places below are worked out as
  // firstRec plus three records.
  cursor.recordSize = recordSize(rd);
  LINKCURRRCBCHAIN(&cursor);
  ASSERT_EQ(Caught([&] { GETBLOCK(&cursor, 2, 0); }), 0);
  cursor.currRec = cursor.firstRec + 3 * cursor.recordSize;
  cursor.recNum = 97;
  // An argument of 1 stores the cursor's place and 0 puts it back. In between, the cursor goes to
  // another block and record number, so block, record pointer and number must all be restored.
  SAVEPLACE(&cursor, 1);
  ASSERT_EQ(Caught([&] { GETBLOCK(&cursor, 1, 1); }), 0);
  cursor.recNum = 1;
  ASSERT_EQ(Caught([&] { SAVEPLACE(&cursor, 0); }), 0);
  EXPECT_EQ(BLOCKNUM(&cursor), 2);
  // Measured from the present firstRec, so the check also holds if block 2 comes back at another
  // address in the pool.
  EXPECT_EQ(cursor.currRec, cursor.firstRec + 3 * cursor.recordSize);
  EXPECT_EQ(cursor.recNum, 97);
  RFLUSH(rd);
  // The cursor is a local variable and must leave the chain before it goes out of scope.
  UNLINKCURRRCBCHAIN(&cursor);
}

}  // namespace
