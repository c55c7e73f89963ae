// The block pool: where blocks land, pins, the clock's evictions and
// writes, the order of new blocks, saves, flushes and refused blocks.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>

#include "tests/engine/storage/storagetest.h"

namespace {

// The tables of a test come from the fixture writer and are read through a
// pool built for the test (32 slots unless it asks for another size); the
// storage fixture releases both at the end.
class BlockPoolTest : public StorageTest {
 protected:
  // The pool of `slots` slots, built afresh.
  void Pool(std::int16_t slots = 32) {
    SWAPFREE();
    ASSERT_EQ(Caught([slots] { SWAPINIT(slots); }), 0);
  }
  // Writes the table and loads its descriptor.
  RD* Table(const std::string& name, const PxTableSpec& desc) {
    WritePxTable(name, desc);
    return Load(name);
  }
  // Brings block b under the cursor; the value the catch point received.
  static std::int16_t Get(RCB* cursor, std::uint16_t b) { return Caught([&] { GETBLK1(cursor, b); }); }
};

// An unkeyed table of 4-byte records, `blocks` blocks of two records each.
PxTableSpec Blocks(int blocks, std::uint8_t k) {
  PxTableSpec t;
  t.fields = {PxLongField("N")};
  for (int i = 0; i < 2 * blocks; ++i) t.records.push_back({{PxLong(i)}});
  t.recordsPerBlock = std::vector<int>(static_cast<std::size_t>(blocks), 2);
  t.blockSizeK = k;
  return t;
}

std::set<std::uint16_t> BlocksInPool(const RD* rd) {
  std::set<std::uint16_t> in;
  for (std::int16_t s = 0; s < NUMSLOTS; ++s) {
    if (BRD[s] == rd) in.insert(BNUM[s]);
  }
  return in;
}

std::int16_t Engine(std::int16_t caught) { return caught == EX_ENGINE ? PX_ERROR_CODE : -caught; }

TEST_F(BlockPoolTest, PoolIsCutIntoPiecesOfThirtyTwoSlots) {
  ASSERT_EQ(Caught([] { SWAPINIT(40); }), 0);
  EXPECT_EQ(NUMSLOTS, 40);
  EXPECT_NE(swapChunks[0], nullptr);
  EXPECT_NE(swapChunks[1], nullptr);
  EXPECT_EQ(swapChunks[2], nullptr);
  for (std::int16_t s = 0; s < 40; ++s) {
    EXPECT_EQ(BSIZE[s], 1);
    EXPECT_EQ(BNUM[s], 0);
    if (s % 32 != 0) {
      EXPECT_EQ(SWAPBUF[s], SWAPBUF[s - 1] + 1024) << s;
    }
  }
  SWAPFREE();
  EXPECT_EQ(BSIZE, nullptr);
  SWAPFREE();  // nothing left: nothing happens
  EXPECT_EQ(Engine(Caught([] { SWAPINIT(0); })), 40);
  EXPECT_EQ(BSIZE, nullptr);
  EXPECT_EQ(Engine(Caught([] { SWAPINIT(257); })), 40);
}

TEST_F(BlockPoolTest, ThirtyTwoSlotsHoldEightBlocksOfFourKilobytes) {
  RD* rd = Table("BIG.DB", Blocks(9, 4));
  Pool();
  RCB* c = Cursor(rd);
  for (std::uint16_t b = 1; b <= 8; ++b) {
    ASSERT_EQ(Get(c, b), 0);
    EXPECT_EQ(c->slot, (b - 1) * 4);
    EXPECT_EQ(BSIZE[c->slot], 4);
  }
  EXPECT_EQ(BlocksInPool(rd).size(), 8u);
  // The ninth takes the first unpinned group from the hand on: block 1's.
  ASSERT_EQ(Get(c, 9), 0);
  EXPECT_EQ(c->slot, 0);
  EXPECT_EQ(BlocksInPool(rd), (std::set<std::uint16_t>{2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(NUMTUPS(c), 2);
  EXPECT_EQ(BLOCKNUM(c), 9);
  EXPECT_EQ(c->lastRec, c->firstRec + 4);
  EXPECT_EQ(c->currRec, c->firstRec);
  ASSERT_EQ(Caught([&] { GETBLOCK(c, 9, 1); }), 0);
  EXPECT_EQ(c->currRec, c->lastRec + 4);
}

TEST_F(BlockPoolTest, GroupsStayInsideAlignedRunsOfFour) {
  WritePxTable("ONE.DB", Blocks(1, 1));
  for (std::uint8_t k : {std::uint8_t{2}, std::uint8_t{3}}) {
    SCOPED_TRACE(static_cast<int>(k));
    std::string name = "K" + std::to_string(k) + ".DB";
    WritePxTable(name, Blocks(8, k));
    RD* one = Load("ONE.DB");
    RD* rd = Load(name);
    Pool();
    RCB* pin = Cursor(one);
    ASSERT_EQ(Get(pin, 1), 0);  // slot 0, pinned
    RCB* c = Cursor(rd);
    std::vector<int> slots;
    for (std::uint16_t b = 1; b <= 8; ++b) {
      ASSERT_EQ(Get(c, b), 0);
      slots.push_back(c->slot);
      EXPECT_LE(c->slot % 4 + k, 4) << c->slot;
    }
    std::vector<int> expected = k == 2 ? std::vector<int>{1, 4, 6, 8, 10, 12, 14, 16}
                                       : std::vector<int>{1, 4, 8, 12, 16, 20, 24, 28};
    EXPECT_EQ(slots, expected);
    SWAPFREE();
  }
}

TEST_F(BlockPoolTest, CursorsInOneBlockShareItsGroup) {
  RD* rd = Table("BIG.DB", Blocks(3, 1));
  Pool();
  CLOSEFILE(rd);  // reopened by the first read
  EXPECT_EQ(rd->fileHandle, 0);
  RCB* a = Cursor(rd);
  RCB* b = Cursor(rd);
  ASSERT_EQ(Get(a, 2), 0);
  EXPECT_GT(rd->fileHandle, 0);
  ASSERT_EQ(Get(b, 2), 0);
  EXPECT_EQ(a->slot, b->slot);
  EXPECT_EQ(a->block, b->block);
  EXPECT_EQ(BUSECOUNT[a->slot], 2);
  RLOCK(a);
  EXPECT_EQ(BUSECOUNT[a->slot], 3);
  RUNLOCK(a);
  ASSERT_EQ(Get(b, 3), 0);
  EXPECT_EQ(BUSECOUNT[a->slot], 1);
  EXPECT_EQ(BUSECOUNT[b->slot], 1);
}

TEST_F(BlockPoolTest, EvictionWritesChangedBlocksOnly) {
  PxLayout layout = PxTableLayout(Blocks(9, 4));
  RD* rd = Table("BIG.DB", Blocks(9, 4));
  Pool();
  RCB* c = Cursor(rd);
  ASSERT_EQ(Get(c, 1), 0);
  c->firstRec[0] = 0x42;
  DIRTY(c);
  EXPECT_EQ(dataChanged(rd), 1);
  ASSERT_EQ(Get(c, 2), 0);
  c->firstRec[0] = 0x43;  // changed, never marked: must not reach the file
  for (std::uint16_t b = 3; b <= 9; ++b) ASSERT_EQ(Get(c, b), 0);
  ASSERT_EQ(Get(c, 1), 0);  // evicts block 2
  std::string file = FileBytes("BIG.DB");
  EXPECT_EQ(file[layout.BlockOffset(1) + 6], 0x42);
  EXPECT_NE(file[layout.BlockOffset(2) + 6], 0x43);
  EXPECT_EQ(c->firstRec[0], 0x42);  // read back from the file
}

TEST_F(BlockPoolTest, EverythingPinnedIsFatal) {
  RD* rd = Table("BIG.DB", Blocks(9, 4));
  Pool();
  for (std::uint16_t b = 1; b <= 8; ++b) ASSERT_EQ(Caught([&] { GETBLK1(Cursor(rd), b); }), 0);
  RCB* ninth = Cursor(rd);
  EXPECT_EQ(Get(ninth, 9), EX_INTERNAL);
  EXPECT_EQ(PX_ERROR_CODE, 129);
  EXPECT_EQ(ninth->block, nullptr);
}

TEST_F(BlockPoolTest, NewBlocksReachTheFileInOrder) {
  PxTableSpec t = Blocks(7, 1);
  t.fix.writtenBlocks = 5;
  PxLayout layout = PxTableLayout(t);
  WritePxTable("SEVEN.DB", t);
  WritePxTable("GAP.DB", t);
  {
    RD* rd = Load("SEVEN.DB");
    Pool();
    RCB* six = Cursor(rd);
    RCB* seven = Cursor(rd);
    ASSERT_EQ(Caught([&] { GETBLK1(six, 6); GETBLK1(seven, 7); }), 0);
    six->firstRec[0] = 0x66;
    DIRTY(six);
    seven->firstRec[0] = 0x77;
    DIRTY(seven);
    ASSERT_EQ(Caught([&] { PUTBLOCK(static_cast<std::int16_t>(seven->slot)); }), 0);
    std::string file = FileBytes("SEVEN.DB");
    EXPECT_EQ(file[layout.BlockOffset(6) + 6], 0x66);
    EXPECT_EQ(file[layout.BlockOffset(7) + 6], 0x77);
    EXPECT_EQ(writtenBlocks(rd), 7);
    EXPECT_EQ(BSTAT[six->slot], 0);
    EXPECT_EQ(BSTAT[seven->slot], 0);
  }
  RD* gap = Load("GAP.DB");
  RCB* c = Cursor(gap);
  ASSERT_EQ(Get(c, 7), 0);
  DIRTY(c);
  EXPECT_EQ(Caught([&] { PUTBLOCK(static_cast<std::int16_t>(c->slot)); }), EX_INTERNAL);
  EXPECT_EQ(PX_ERROR_CODE, 203);
}

TEST_F(BlockPoolTest, TableWithoutBlocksGetsBlockOneAtSave) {
  PxTableSpec t;
  t.fields = {PxAlphaField("Name", 10), PxShortField("Qty")};
  t.changeCount = 254;
  t.updateSequence = 9;
  WritePxTable("EMPTY.DB", t);
  PxLayout layout = PxTableLayout(t);
  ASSERT_EQ(layout.fileBlocks, 0);
  RD* rd = Load("EMPTY.DB");
  Pool();
  RCB* c = Cursor(rd);
  std::uint16_t block = 0;
  ASSERT_EQ(Caught([&] { block = NEWBLOCK(c); }), 0);
  EXPECT_EQ(block, 1);
  EXPECT_EQ(BSTAT[c->slot], BSTAT_DIRTY | BSTAT_NEW);
  EXPECT_EQ(c->lastRec, c->firstRec - 12);
  EXPECT_EQ(NUMTUPS(c), 0);
  ASSERT_EQ(Caught([&] { RSAVE(rd); }), 0);
  EXPECT_EQ(rd->fileHandle, 0);
  EXPECT_EQ(BSTAT[c->slot], 0);

  std::string file = FileBytes("EMPTY.DB");
  ASSERT_EQ(file.size(), layout.headerSize + 1024u);
  EXPECT_EQ(LeAt(file, layout.headerSize, 2), 0u);
  EXPECT_EQ(LeAt(file, layout.headerSize + 2, 2), 0u);
  EXPECT_EQ(static_cast<std::int16_t>(LeAt(file, layout.headerSize + 4, 2)), -12);
  static const struct {
    std::size_t at;
    int width;
    std::uint32_t value;
  } fields[] = {{0x0a, 2, 1}, {0x0c, 2, 1}, {0x0e, 2, 1}, {0x10, 2, 1}, {0x3a, 2, 1},
                {0x2d, 1, 0},  // (254 + 1) mod 255
                {0x49, 4, 10}, {0x14, 1, 0}, {0x2a, 1, 0}};
  for (const auto& f : fields) EXPECT_EQ(LeAt(file, f.at, f.width), f.value) << f.at;
}

TEST_F(BlockPoolTest, HandWritesANewBlockItPasses) {
  PxTableSpec empty;
  empty.fields = {PxAlphaField("Name", 10), PxShortField("Qty")};
  WritePxTable("EMPTY.DB", empty);
  WritePxTable("FOUR.DB", Blocks(4, 1));
  std::size_t header = PxTableLayout(empty).headerSize;
  RD* fresh = Load("EMPTY.DB");
  RD* four = Load("FOUR.DB");
  Pool(4);
  RCB* a = Cursor(fresh);
  RCB* b = Cursor(four);
  ASSERT_EQ(Caught([&] { NEWBLOCK(a); }), 0);  // slot 0, new and pinned
  for (std::uint16_t n = 1; n <= 3; ++n) ASSERT_EQ(Get(b, n), 0);
  ASSERT_EQ(FileBytes("EMPTY.DB").size(), header);
  // The hand is back at the pinned new block: it cannot take it, but it
  // writes it on its way to the next group.
  ASSERT_EQ(Get(b, 4), 0);
  EXPECT_EQ(b->slot, 1);
  EXPECT_EQ(BSTAT[0], 0);
  EXPECT_EQ(BNUM[0], 1);
  EXPECT_EQ(writtenBlocks(fresh), 1);
  std::string file = FileBytes("EMPTY.DB");
  ASSERT_EQ(file.size(), header + 1024);
  EXPECT_EQ(static_cast<std::int16_t>(LeAt(file, header + 4, 2)), -12);
}

TEST_F(BlockPoolTest, SaveWithoutChangesWritesNothing) {
  WritePxTable("BIG.DB", Blocks(3, 1));
  std::string before = FileBytes("BIG.DB");
  RD* rd = Load("BIG.DB");
  Pool();
  RCB* c = Cursor(rd);
  ASSERT_EQ(Caught([&] { GETBLK1(c, 2); RSAVE(rd); }), 0);
  EXPECT_EQ(rd->fileHandle, 0);
  EXPECT_EQ(FileBytes("BIG.DB"), before);
  // The same save after a change writes the block and a new counter.
  c->firstRec[0] = 0x11;
  DIRTY(c);
  ASSERT_EQ(Caught([&] { RSAVENOCLOSE(rd); }), 0);
  EXPECT_GT(rd->fileHandle, 0);
  std::string after = FileBytes("BIG.DB");
  EXPECT_EQ(after[PxTableLayout(Blocks(3, 1)).BlockOffset(2) + 6], 0x11);
  EXPECT_EQ(LeAt(after, 0x2d, 1), 18u);
  EXPECT_EQ(dataChanged(rd), 0);
}

TEST_F(BlockPoolTest, SaveOfChangedBlocksStampsTheTablesIndexes) {
  PxTableSpec t;
  t.fields = {PxAlphaField("Name", 10), PxShortField("Qty")};
  t.keyFields = 1;
  t.records = {{{PxAlpha("Ann"), PxShort(1)}}};
  WritePxTable("SMALL.DB", t);
  WritePxIndex("SMALL.PX", t);
  PxTableSpec maintained = t;
  maintained.fix.fileType = FILE_SXMAINTAINED;
  PxTableSpec plain = t;
  plain.fix.fileType = FILE_SXTABLE;
  WritePxTable("SMALL.X02", maintained);
  WritePxTable("SMALL.Y03", plain);
  WritePxTable("OTHER.X02", maintained);
  RD* rd = Load("SMALL.DB");
  rd->indexRd = Load("SMALL.PX");
  for (const char* name : {"SMALL.X02", "SMALL.Y03", "OTHER.X02"}) LINKCURRRDCHAIN(Load(name));
  LINKCURRRDCHAIN(rd);
  std::string y03 = FileBytes("SMALL.Y03");
  std::string other = FileBytes("OTHER.X02");
  SORTSIG = 1;
  Pool();
  RCB* c = Cursor(rd);
  ASSERT_EQ(Get(c, 1), 0);
  DIRTY(c);
  ASSERT_EQ(Caught([&] { RSAVE(rd); }), 0);
  // The table's counter moves on; its primary index and its maintained
  // secondary index carry (17 + 1 + SORTSIG) mod 255 and are rewritten.
  EXPECT_EQ(LeAt(FileBytes("SMALL.DB"), 0x2d, 1), 18u);
  EXPECT_EQ(LeAt(FileBytes("SMALL.PX"), 0x2c, 1), 19u);
  std::string x02 = FileBytes("SMALL.X02");
  EXPECT_EQ(LeAt(x02, 0x2f, 1), 19u);
  EXPECT_EQ(LeAt(x02, 0x2d, 1), 17u);
  EXPECT_EQ(rd->indexRd->fileHandle, 0);
  EXPECT_EQ(FileBytes("SMALL.Y03"), y03);
  EXPECT_EQ(FileBytes("OTHER.X02"), other);
}

TEST_F(BlockPoolTest, NewBlockComesFromTheFreeListOrTheEnd) {
  PxTableSpec t = Blocks(3, 1);
  t.freeBlocks = {5, 4};
  WritePxTable("FREE.DB", t);
  PxTableSpec full = Blocks(1, 1);
  full.fix.fileBlocks = 65535;
  WritePxTable("FULL.DB", full);
  RD* rd = Load("FREE.DB");
  Pool();
  RCB* c = Cursor(rd);
  std::uint16_t got = 0;
  ASSERT_EQ(Caught([&] { GETBLK1(c, 3); got = NEWBLOCK(c); }), 0);
  EXPECT_EQ(got, 5);
  EXPECT_EQ(freeBlock(rd), 4);
  EXPECT_EQ(fileBlocks(rd), 5);
  EXPECT_EQ(usedBlocks(rd), 4);
  EXPECT_EQ(lastBlock(rd), 5);
  EXPECT_EQ(LeAt(std::string(reinterpret_cast<char*>(c->block), 6), 2, 2), 3u);  // prevBlock
  ASSERT_EQ(Get(c, 3), 0);
  EXPECT_EQ(c->block[0], 5);  // block 3 now leads to 5

  RD* f = Load("FULL.DB");
  RCB* fc = Cursor(f);
  EXPECT_EQ(Engine(Caught([&] { GETBLK1(fc, 1); NEWBLOCK(fc); })), 128);
  EXPECT_EQ(fileBlocks(f), 65535);
}

TEST_F(BlockPoolTest, FlushForgetsTheFilesBlocksWithoutWriting) {
  WritePxTable("BIG.DB", Blocks(3, 1));
  std::string before = FileBytes("BIG.DB");
  RD* rd = Load("BIG.DB");
  Pool();
  RCB* c = Cursor(rd);
  ASSERT_EQ(Get(c, 1), 0);
  c->firstRec[0] = 0x55;
  DIRTY(c);
  RFLUSH(rd);
  EXPECT_EQ(c->lostBlock, 1);
  EXPECT_EQ(c->block, nullptr);
  EXPECT_TRUE(BlocksInPool(rd).empty());
  EXPECT_EQ(BUSECOUNT[0], 0);
  ASSERT_EQ(Caught([&] { RSAVE(rd); }), 0);  // dataChanged stays: the header is saved
  EXPECT_EQ(FileBytes("BIG.DB").substr(PxTableLayout(Blocks(3, 1)).headerSize),
            before.substr(PxTableLayout(Blocks(3, 1)).headerSize));
}

// The host's always-full device in place of the file: every write fails
// as on a full disk, seeks succeed.
bool MakeUnwritable(RD* rd) {
  int full = open("/dev/full", O_RDWR);
  if (full < 0) return false;
  OSCLOSE(rd->fileHandle);
  rd->fileHandle = static_cast<std::int16_t>(full);
  return true;
}

TEST_F(BlockPoolTest, FailedWritesMarkTheFileAndStopItsWrites) {
  WritePxTable("BIG.DB", Blocks(3, 1));
  std::string before = FileBytes("BIG.DB");
  RD* rd = Load("BIG.DB");
  Pool();
  RCB* c = Cursor(rd);
  ASSERT_EQ(Get(c, 1), 0);
  c->firstRec[0] = 0x33;
  DIRTY(c);
  if (!MakeUnwritable(rd)) GTEST_SKIP() << "no /dev/full on this host";
  // A failed block write raises nothing: the eviction that asked goes on.
  ASSERT_EQ(Caught([&] { PUTBLOCK(static_cast<std::int16_t>(c->slot)); }), 0);
  EXPECT_EQ(writeFailed(rd), 41);
  EXPECT_EQ(INT_ERROR_CODE, 41);
  EXPECT_EQ(BSTAT[c->slot], BSTAT_DIRTY);
  ASSERT_EQ(Caught([&] { RSAVENOCLOSE(rd); }), 0);  // neither blocks nor header
  EXPECT_EQ(FileBytes("BIG.DB"), before);

  // A short header write is fatal, and marks the file the same way.
  RD* other = Load("BIG.DB");
  ASSERT_TRUE(MakeUnwritable(other));
  EXPECT_EQ(Caught([&] { WRITERD(other); }), EX_INTERNAL);
  EXPECT_EQ(PX_ERROR_CODE, 41);
  EXPECT_EQ(writeFailed(other), 1);
}

TEST_F(BlockPoolTest, FileStillToBeCreatedIsCreatedWithItsHeader) {
  RD* rd = Table("NEW.DB", Blocks(1, 1));
  ASSERT_EQ(Caught([&] { CLOSEFILE(rd); }), 0);
  ASSERT_EQ(std::remove("NEW.DB"), 0);
  rd->fileHandle = -1;
  setHeaderChanged(rd, 1);
  ASSERT_EQ(Caught([&] { RSAVE(rd); }), 0);
  EXPECT_EQ(rd->fileHandle, 0);
  std::string file = FileBytes("NEW.DB");
  ASSERT_EQ(file.size(), imageSize(rd));
  EXPECT_EQ(LeAt(file, 0x21, 2), 1u);
  EXPECT_EQ(LeAt(file, 0x2a, 1), 0u);
}

TEST_F(BlockPoolTest, BlockWhoseReadFailedDoesNotStayInThePool) {
  PxTableSpec t = Blocks(3, 1);
  RD* rd = Table("GONE.DB", t);
  Pool();
  RCB* c = Cursor(rd);
  ASSERT_EQ(Get(c, 1), 0);
  ASSERT_EQ(Caught([&] { CLOSEFILE(rd); }), 0);
  ASSERT_EQ(std::remove("GONE.DB"), 0);
  // The file cannot be opened again: block 2 got slots but was never read.
  EXPECT_NE(Get(c, 2), 0);
  EXPECT_EQ(BlocksInPool(rd), (std::set<std::uint16_t>{1}));
  EXPECT_EQ(c->block, nullptr);
  // Once the file is back the block is read from it, not taken from the
  // slots' old bytes.
  WritePxTable("GONE.DB", t);
  ASSERT_EQ(Get(c, 2), 0);
  EXPECT_EQ(NUMTUPS(c), 2);
}

TEST_F(BlockPoolTest, BlocksThatCannotBeRightAreCorrupt) {
  PxLayout layout = PxTableLayout(Blocks(3, 1));
  static const struct {
    const char* what;
    std::uint16_t block;
    PxBlockFix fix;
    std::size_t truncate;
  } cases[] = {
      {"partial record", 2, {2, {}, {}, 6}, 0},
      {"more records than fit", 2, {2, {}, {}, 4 * 255}, 0},
      {"below empty", 2, {2, {}, {}, -8}, 0},
      {"empty block in a chain of three", 2, {2, {}, {}, -4}, 0},
      {"link beyond the file's blocks", 1, {1, 9, {}, {}}, 0},
      {"previous link beyond the file's blocks", 2, {2, {}, 9, {}}, 0},
      {"chain ends before its last block", 1, {1, 0, {}, {}}, 0},
      {"chain starts after its first block", 2, {2, {}, 0, {}}, 0},
      {"block partly beyond the end of the file", 3, {}, layout.BlockOffset(3) + 100},
      {"block wholly beyond the end of the file", 3, {}, layout.BlockOffset(3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PxTableSpec t = Blocks(3, 1);
    if (c.fix.block != 0) t.blockFixes.push_back(c.fix);
    if (c.truncate != 0) t.truncateAt = c.truncate;
    RD* rd = Table("BAD.DB", t);
    ASSERT_NE(rd, nullptr);
    Pool();
    RCB* cursor = Cursor(rd);
    EXPECT_EQ(Engine(Get(cursor, c.block)), 6);
    SETCURRRCBCHAIN(nullptr);
  }
}

// Number 0 stands for no block: whatever asks for it, nothing is read or
// entered. With 1 KB blocks its place would be the header's last kilobyte,
// with 4 KB blocks a place before the file's start.
TEST_F(BlockPoolTest, BlockZeroIsNeverReadOrEntered) {
  for (std::uint8_t k : {std::uint8_t{1}, std::uint8_t{4}}) {
    SCOPED_TRACE(static_cast<int>(k));
    RD* rd = Table("ZERO" + std::to_string(k) + ".DB", Blocks(2, k));
    Pool();
    RCB* c = Cursor(rd);
    ASSERT_EQ(Get(c, 1), 0);
    EXPECT_EQ(Engine(Get(c, 0)), 6);
    EXPECT_EQ(INT_ERROR_CODE, 0);
    EXPECT_EQ(BlocksInPool(rd), (std::set<std::uint16_t>{1}));
    ASSERT_NE(c->block, nullptr);
    EXPECT_EQ(BLOCKNUM(c), 1);
    SETCURRRCBCHAIN(nullptr);
  }
}

}  // namespace
