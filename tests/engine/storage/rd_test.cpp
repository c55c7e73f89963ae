// Reading and writing table headers: what is refused, what the descriptor
// holds after a read, what a written header carries, and the block
// arithmetic.
#include <cstring>
#include <optional>
#include <string>

#include "tests/engine/storage/storagetest.h"

namespace {

using RdTest = StorageTest;

// Name A10 (key), Amount number, Qty short: 20-byte records.
PxTableSpec Small() {
  // The tests start from this table and break one thing at a time, so it must stay valid itself.
  // Bob's missing values are stored as zeros.
  PxTableSpec t;
  t.fields = {PxAlphaField("Name", 10), PxNumberField("Amount"), PxShortField("Qty")};
  t.keyFields = 1;
  t.records = {{{PxAlpha("Ann"), PxNumber(12.5), PxShort(1)}}, {{PxAlpha("Bob")}}};
  return t;
}

// Enough fields with long names that the image passes 512 bytes.
PxTableSpec Wide() {
  // 88 + 40 + 84 + 79 + 310 bytes of names make an image of 601, and the last name lies wholly
  // beyond byte 512.
  PxTableSpec t;
  for (int i = 0; i < 20; ++i) t.fields.push_back(PxShortField("Field number " + std::to_string(i)));
  t.records = {{{PxShort(1)}}};
  return t;
}

TEST_F(RdTest, ShortOrFailedOrReplicaHeadersAreRefused) {
  std::string good = BuildPxTable(Small());
  PxTableSpec failed = Small();
  failed.fix.writeFailed = 1;
  failed.fix.sqlReplica = 1;  // the failed write wins
  PxTableSpec replica = Small();
  replica.fix.sqlReplica = 1;
  static const struct {
    const char* name;
    PXCODE code;
  } cases[] = {{"EMPTY.DB", 6}, {"SHORT.DB", 6}, {"FAILED.DB", 6}, {"REPLICA.DB", 130}, {"EXACT.DB", 0}};
  std::ofstream("EMPTY.DB", std::ios::binary).flush();
  // 87 bytes are one short of the fixed part of the header. The temporary stream closes at the end
  // of the statement, so the bytes are on disk before the read.
  std::ofstream("SHORT.DB", std::ios::binary) << good.substr(0, 87);
  WritePxTable("FAILED.DB", failed);
  WritePxTable("REPLICA.DB", replica);
  WritePxTable("EXACT.DB", Small());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PXCODE code = 0;
    RD* rd = Read(c.name, &code);
    EXPECT_EQ(code, c.code);
    // A descriptor comes back exactly when the code is 0; a refused header yields no half-filled
    // one.
    EXPECT_EQ(rd == nullptr, c.code != 0);
  }
}

TEST_F(RdTest, DescriptorHoldsTheHeaderNamesAndOpenSlots) {
  PxTableSpec t = Small();
  // The lookup has to step over a name of length 0, or the third name would come out wrong.
  t.fields[1].name = "";  // an empty name is its terminator alone
  t.fix.dataChanged = 1;
  t.fix.headerChanged = 1;
  WritePxTable("SMALL.DB", t);
  RD* rd = Load("SMALL.DB");
  ASSERT_NE(rd, nullptr);
  EXPECT_EQ(recordSize(rd), 20);
  EXPECT_EQ(numFields(rd), 3);
  EXPECT_EQ(numKeyFields(rd), 1);
  EXPECT_EQ(numRecords(rd), 2);
  EXPECT_EQ(fileType(rd), FILE_KEYED);
  EXPECT_EQ(imageSize(rd), PxTableLayout(t).imageSize);
  EXPECT_STREQ(RDNAME(rd, 1), "Name");
  EXPECT_STREQ(RDNAME(rd, 2), "");
  EXPECT_STREQ(RDNAME(rd, 3), "Qty");
  std::string full = std::string("c:\\") + (dir_.path().c_str() + 1) + "\\SMALL.DB";
  for (char& ch : full) ch = ch == '/' ? '\\' : ch;
  EXPECT_TRUE(CAPEQUAL(RDNAME(rd, 0), full.c_str())) << RDNAME(rd, 0) << " vs " << full;
  EXPECT_GT(rd->fileHandle, 0);
  // The types are not copied out: the pointer leads into the image, so it is good only as long as
  // the image is.
  EXPECT_EQ(rd->fieldTypes, rd->image + 0x58);
  // Descriptors are pairs of type and width, so element 1 is the width of the first field.
  EXPECT_EQ(RDFIELDDESCS(rd)[1], 10);
  EXPECT_EQ(rd->indexRd, nullptr);
  // These are the values for a table without encryption; an enciphered one starts with 0 in both.
  EXPECT_EQ(rightsLevel(rd), 0x1f);
  EXPECT_EQ(rightsMask(rd), 0x0f);
  // A header written while the table was changed keeps saying so.
  EXPECT_EQ(dataChanged(rd), 1);
  EXPECT_EQ(headerChanged(rd), 1);
  // The file is left at the first block.
  std::int32_t at = -1;
  // A seek by 0 from the current position moves nothing and reports where the file stands.
  // Starting at -1 makes a call that leaves the result unset fail the next check.
  EXPECT_EQ(OSSEEK(rd->fileHandle, 0, 1, &at), 0);
  EXPECT_EQ(at, headerSize(rd));
}

TEST_F(RdTest, ImageSizeFollowsTheVersion) {
  PxTableSpec v3 = Small();
  // A version 3 header has no imageSize field, so the reader has to take the whole header area as
  // the image.
  v3.fix.fileVersion = 3;
  WritePxTable("V3.DB", v3);
  WritePxTable("WIDE.DB", Wide());
  RD* old = Load("V3.DB");
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(imageSize(old), headerSize(old));  // the whole header area
  EXPECT_STREQ(RDNAME(old, 3), "Qty");

  RD* wide = Load("WIDE.DB");
  ASSERT_NE(wide, nullptr);
  ASSERT_GT(imageSize(wide), 512);
  EXPECT_EQ(numFields(wide), 20);
  EXPECT_STREQ(RDNAME(wide, 20), "Field number 19");  // beyond the first 512 bytes
}

TEST_F(RdTest, NoFieldsIsLeftToTheLoader) {
  PxTableSpec t = Small();
  // The record size stays 20 here. Zero fields pass with a non-zero record size, while zero fields
  // with a record size of 0 are refused as corrupt.
  t.fix.numFields = 0;
  WritePxTable("NONE.DB", t);
  RD* rd = Load("NONE.DB");
  ASSERT_NE(rd, nullptr);
  EXPECT_EQ(numFields(rd), 0);
}

TEST_F(RdTest, HeadersWhosePartsDoNotFitAreCorrupt) {
  PxLayout small = PxTableLayout(Small());
  PxLayout wide = PxTableLayout(Wide());
  struct Case {
    const char* what;
    PxTableSpec desc;
  };
  std::vector<Case> cases;
  // The base is taken by value, so a change made for one case cannot leak into the next.
  auto add = [&](const char* what, PxTableSpec base, auto change) {
    change(base);
    cases.push_back({what, base});
  };
  add("widths do not add up", Small(), [](PxTableSpec& t) { t.fix.recordSize = 21; });
  add("record larger than a block", Small(), [](PxTableSpec& t) { t.fix.recordSize = 1020; });
  add("block size 0", Small(), [](PxTableSpec& t) { t.fix.blockSizeK = 0; });
  add("block size 5", Small(), [](PxTableSpec& t) { t.fix.blockSizeK = 5; });
  add("unknown file type", Small(), [](PxTableSpec& t) { t.fix.fileType = 6; });
  add("image too small for the fixed part", Small(), [](PxTableSpec& t) { t.fix.imageSize = 87; });
  // The name area ends at 88 + 6 + 16 + 79 = 189; an image of 188 bytes cuts off its last byte.
  add("image too small for the name area", Small(),
      [&](PxTableSpec& t) { t.fix.imageSize = static_cast<std::uint16_t>(88 + 6 + 16 + 79 - 1); });
  add("image beyond the header area", Small(),
      [&](PxTableSpec& t) { t.fix.imageSize = static_cast<std::uint16_t>(small.headerSize + 1); });
  add("no fields and a record size of 0", Small(), [](PxTableSpec& t) {
    t.fix.numFields = 0;
    t.fix.recordSize = 0;
  });
  add("more key fields than fields", Small(), [](PxTableSpec& t) { t.fix.numKeyFields = 4; });
  // 0x58 + 5 is the width byte of the third descriptor. The record size is lowered to 10 + 8 + 0 =
  // 18 so that the widths still add up and the zero width itself is what gets refused.
  add("field of width 0", Small(), [&](PxTableSpec& t) {
    t.patches.push_back({0x58 + 5, std::string(1, '\0')});
    t.fix.recordSize = 18;
  });
  // A short, long, number, money or date field holds its value in 2, 4, 8,
  // 8 or 4 bytes; another width could not be decoded.
  add("short of width 4", Small(), [](PxTableSpec& t) { t.fields[2] = PxField{3, 4, "Qty"}; });
  add("long of width 2", Small(), [](PxTableSpec& t) { t.fields[2] = PxField{4, 2, "Qty"}; });
  add("long of width 8", Small(), [](PxTableSpec& t) { t.fields[2] = PxField{4, 8, "Qty"}; });
  add("number of width 4", Small(), [](PxTableSpec& t) { t.fields[1] = PxField{6, 4, "Amount"}; });
  add("money of width 10", Small(), [](PxTableSpec& t) { t.fields[1] = PxField{5, 10, "Amount"}; });
  add("date of width 8", Small(), [](PxTableSpec& t) { t.fields[1] = PxField{2, 8, "Amount"}; });
  add("date of width 2", Small(), [](PxTableSpec& t) { t.fields[2] = PxField{2, 2, "Qty"}; });
  // The image's last byte is the terminator of "Qty"; overwritten, it would let the name run on
  // past the image.
  add("last name without terminator", Small(), [&](PxTableSpec& t) {
    t.patches.push_back({static_cast<std::size_t>(small.imageSize - 1), "X"});
  });
  add("first block beyond the file's blocks", Small(), [](PxTableSpec& t) { t.fix.firstBlock = 2; });
  add("written blocks beyond the file's blocks", Small(), [](PxTableSpec& t) { t.fix.writtenBlocks = 2; });
  add("free block beyond the file's blocks", Small(), [](PxTableSpec& t) { t.fix.freeBlock = 9; });
  add("chain with one end only", Small(), [](PxTableSpec& t) { t.fix.lastBlock = 0; });
  add("used blocks beyond the file's blocks", Small(), [](PxTableSpec& t) { t.fix.usedBlocks = 2; });
  // First, last and used blocks agree with each other on an empty chain, but the file still counts
  // one block, and that is refused.
  add("blocks but an empty chain", Small(), [](PxTableSpec& t) {
    t.fix.firstBlock = 0;
    t.fix.lastBlock = 0;
    t.fix.usedBlocks = 0;
  });
  add("negative record count", Small(), [](PxTableSpec& t) { t.fix.numRecords = -1; });
  // A chain of two blocks with one record in total would leave a block without any, so the record
  // count must be at least the number of chained blocks.
  add("fewer records than the blocks of its chain", Small(), [](PxTableSpec& t) {
    t.recordsPerBlock = std::vector<int>{1, 1};
    t.fix.numRecords = 1;
  });
  // Encryption adds one byte per field at the end of the image, 205 + 3 = 208. Setting the size
  // back to 205 leaves no room for them.
  add("enciphered without room for the per-field area", Small(), [&](PxTableSpec& t) {
    t.fix.encryption = 1;
    t.fix.imageSize = small.imageSize;  // the area itself cut off
  });
  // The file ends at 600 of 601 bytes, so the first 512 are all there and the shortage shows only
  // in the rest of the image.
  add("file shorter than a large image", Wide(),
      [&](PxTableSpec& t) { t.truncateAt = static_cast<std::size_t>(wide.imageSize - 1); });
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    std::string name = "BAD" + std::to_string(i) + ".DB";
    WritePxTable(name, cases[i].desc);
    PXCODE code = 0;
    EXPECT_EQ(Read(name, &code), nullptr);
    EXPECT_EQ(code, 6);
  }
}

// A keyed table that was never written has a fresh primary index: root 1,
// no blocks, no levels. Its root is checked against its blocks only once it
// has some.
TEST_F(RdTest, IndexRootIsCheckedOnceTheIndexHasBlocks) {
  PxTableSpec empty = Small();
  empty.records.clear();
  static const struct {
    const char* what;
    bool emptyTable;
    // No value keeps the root the writer would choose; a value replaces it in the header.
    std::optional<std::uint16_t> root;
    PXCODE code;
  } cases[] = {
      {"fresh index", true, {}, 0},
      {"fresh index naming another root", true, 5, 0},
      {"index of one block", false, {}, 0},
      {"root beyond the index's blocks", false, 2, 6},
      {"root 0 in an index with blocks", false, 0, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PxIndexSpec index;
    index.fix.rootBlock = c.root;
    WritePxIndex("SMALL.PX", c.emptyTable ? empty : Small(), index);
    PXCODE code = 0;
    RD* rd = Read("SMALL.PX", &code);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(rd != nullptr, c.code == 0);
    if (rd != nullptr && c.emptyTable) {
      EXPECT_EQ(fileBlocks(rd), 0);
      // The root is taken as it stands in the file, 5 in one case, because there are no blocks yet
      // to check it against.
      EXPECT_EQ(rootBlock(rd), c.root.value_or(1));
      EXPECT_EQ(indexLevels(rd), 0);
    }
  }
}

TEST_F(RdTest, RightsFollowEncryptionForTablesOnly) {
  PxTableSpec t = Small();
  t.fix.encryption = 0x1234;
  WritePxTable("CRYPT.DB", t);
  RD* rd = Load("CRYPT.DB");
  ASSERT_NE(rd, nullptr);
  EXPECT_EQ(rightsLevel(rd), 0);
  EXPECT_EQ(rightsMask(rd), 0);
  // The per-field area is the last three bytes of the image, one for each field.
  EXPECT_EQ(rd->auxStart, rd->image + PxTableLayout(t).imageSize - 3);
  EXPECT_EQ(rd->auxEnd, rd->auxStart + 3);

  WritePxIndex("SMALL.PX", Small());
  std::string bytes = FileBytes("SMALL.PX");
  RD* index = Load("SMALL.PX");
  ASSERT_NE(index, nullptr);
  // For an index the level comes from header byte 0x3e, not from the encryption field. The cast
  // keeps a byte of 0x80 or more from turning negative in the comparison.
  EXPECT_EQ(rightsLevel(index), static_cast<std::uint8_t>(bytes[0x3e]));
  // The name follows the fixed part, one two-byte descriptor and one four-byte name slot: 88 + 2 +
  // 4 = 94.
  EXPECT_EQ(index->namePointers[0], 0x58 + 2 * 1 + 4);
  EXPECT_NE(std::strstr(RDNAME(index, 0), "SMALL.PX"), nullptr);
}

TEST_F(RdTest, WrittenHeaderKeepsTheFileBytesAndZerosTheOpenSlots) {
  PxTableSpec t = Small();
  PxLayout layout = PxTableLayout(t);
  // Stale pointers and handle from whoever wrote the file last, and stale
  // bytes between the image and the first block.
  for (std::size_t at : {0x12u, 0x16u, 0x1au, 0x30u, 0x34u, 0x40u, 0x44u}) t.patches.push_back({at, "\x7f\x7f"});
  t.patches.push_back({0x58 + 6, "\x55\x55\x55\x55"});  // name pointer slot 0
  t.patches.push_back({static_cast<std::size_t>(layout.imageSize + 10), "stale"});
  WritePxTable("SMALL.DB", t);
  std::string before = FileBytes("SMALL.DB");
  RD* rd = Load("SMALL.DB");
  ASSERT_NE(rd, nullptr);
  // One real change, so that the test can tell a header that was written from one that was left
  // alone.
  setNumRecords(rd, 77);
  ASSERT_EQ(Caught([&] { WRITERD(rd); }), 0);
  std::string after = FileBytes("SMALL.DB");
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t at : {0x12u, 0x16u, 0x1au, 0x30u, 0x34u, 0x40u, 0x44u, 0x58u + 6}) {
    EXPECT_EQ(LeAt(after, at, 2), 0u) << at;
  }
  EXPECT_EQ(LeAt(after, 0x06, 4), 77u);
  EXPECT_EQ(after.substr(0x58, 6), before.substr(0x58, 6));
  // The names take 16 bytes at the end of the image. The comparison starts at the third of them
  // and runs to the end of the file, so it also covers the fill and the blocks.
  EXPECT_EQ(after.substr(layout.imageSize - 14), before.substr(layout.imageSize - 14));  // names and blocks
  EXPECT_EQ(after.substr(layout.imageSize + 10, 5), "stale");  // only the image was written

  // Bit 2 of headerChanged asks for the whole header area, zero-filled.
  setHeaderChanged(rd, 3);
  ASSERT_EQ(Caught([&] { WRITERD(rd); }), 0);
  // The write takes the 2 out of the 3 and keeps the 1, so the request for the whole area is
  // served once.
  EXPECT_EQ(headerChanged(rd), 1);
  after = FileBytes("SMALL.DB");
  EXPECT_EQ(after.substr(layout.imageSize, layout.headerSize - layout.imageSize),
            std::string(layout.headerSize - layout.imageSize, '\0'));
  EXPECT_EQ(after.substr(layout.headerSize), before.substr(layout.headerSize));

  // After a failed write nothing more is written.
  setWriteFailed(rd, 41);
  setNumRecords(rd, 5);
  ASSERT_EQ(Caught([&] { WRITERD(rd); }), 0);
  EXPECT_EQ(LeAt(FileBytes("SMALL.DB"), 0x06, 4), 77u);
}

TEST_F(RdTest, BlockArithmetic) {
  // The version is change count plus signature, with 255 folded to 0: 254 + 1 gives 0 and 17 + 1
  // gives 18. SORTSIG is a global, so it is put back before the other checks.
  SORTSIG = 1;
  EXPECT_EQ(XIVERSION(254), 0);
  EXPECT_EQ(XIVERSION(17), 18);
  SORTSIG = 0;
  // Sizes are in KB. Keyed tables need room for three records. Unkeyed ones do up to 1350 bytes,
  // and above that one record will do: 1351 fits 2 KB, but 4050 + 6 = 4056 still needs 4 KB.
  static const struct {
    std::uint8_t type;
    std::uint16_t recordSize;
    std::uint16_t minSlots;
    std::uint16_t k;
  } cases[] = {
      {FILE_UNKEYED, 1350, 0, 4},  // three records and the header need 4056 bytes
      {FILE_UNKEYED, 1351, 0, 2},  // one record is enough
      {FILE_UNKEYED, 4050, 0, 4},
      {FILE_KEYED, 20, 0, 1},
      {FILE_KEYED, 339, 0, 1},  // 1017 + 5 fits 1 KB
      {FILE_KEYED, 340, 0, 2},  // 1020 + 5 passes 1024
      {FILE_KEYED, 20, 2, 2},  // a client asked for larger blocks
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recordSize);
    MINSLOTS = c.minSlots;
    EXPECT_EQ(CALCSLOTS(c.type, c.recordSize), c.k);
  }
  // MINSLOTS is a global as well; left at 2 by the last case, it would carry over into later
  // calls.
  MINSLOTS = 0;
  // A keyed record of 1351 bytes is an internal error, although an unkeyed one of that size gets a
  // 2 KB block.
  EXPECT_EQ(Caught([] { CALCSLOTS(FILE_KEYED, 1351); }), EX_INTERNAL);
  EXPECT_EQ(PX_ERROR_CODE, 200);

  WritePxTable("SMALL.DB", Small());
  RD* rd = Load("SMALL.DB");
  ASSERT_NE(rd, nullptr);
  EXPECT_EQ(BLOCKSIZE(rd), 1024);
  // The division rounds down: 1018 / 20 leaves 50 whole records and 18 unused bytes.
  EXPECT_EQ(TCAPACITY(rd), (1024 - 6) / 20);
}

}  // namespace
