// .NDX indexes on a .DBF table: opening and refusing index files, key
// search, stepping in key order across block boundaries, and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dblib/dblib.h"
#include "tests/support/dbfwriter.h"
#include "tests/support/ndxwriter.h"
#include "tests/support/testdir.h"

namespace {

constexpr std::uint32_t kNoRecord = 0xFFFFFFFFu;
constexpr int kKeyLength = 10;

std::string Pad(const std::string& key) {
  std::string k = key;
  k.resize(kKeyLength, ' ');
  return k;
}

// Table PEOPLE: record r holds NAME names[r - 1] and ID r.
void WritePeople(const std::vector<std::string>& names) {
  DbfSpec desc;
  desc.fields = {{"NAME", 'C', kKeyLength}, {"ID", 'N', 4}};
  for (std::size_t i = 0; i < names.size(); ++i) desc.records.push_back(DbfRecord{{names[i], std::to_string(i + 1)}});
  WriteFile("people.dbf", BuildDbf(desc));
}

// The index entries on NAME, in key order; equal keys in record order.
std::vector<NdxEntry> EntriesOn(const std::vector<std::string>& names) {
  std::vector<NdxEntry> entries;
  for (std::size_t i = 0; i < names.size(); ++i) entries.push_back({Pad(names[i]), static_cast<std::uint32_t>(i + 1)});
  std::stable_sort(entries.begin(), entries.end(), [](const NdxEntry& a, const NdxEntry& b) { return a.key < b.key; });
  return entries;
}

NdxFile WriteIndex(const std::string& path, const std::vector<std::string>& names, std::uint32_t perBlock = 0) {
  NdxSpec desc;
  desc.entries = EntriesOn(names);
  desc.keyLength = kKeyLength;
  if (perBlock != 0) desc.keysPerBlock = perBlock;
  NdxFile file = BuildNdx(desc);
  WriteFile(path, file.bytes);
  return file;
}

std::vector<std::uint32_t> RecordsInKeyOrder(const std::vector<std::string>& names) {
  std::vector<std::uint32_t> out;
  for (const NdxEntry& e : EntriesOn(names)) out.push_back(e.record);
  return out;
}

std::string NameHeld(const DBdbf_Header* dbf) { return dbf->Fields->Next->Data; }
std::string IdHeld(const DBdbf_Header* dbf) { return dbf->Fields->Next->Next->Data; }

// The table's buffers hold record `recno` of `names`.
void ExpectHolds(const DBdbf_Header* dbf, const std::vector<std::string>& names, std::uint32_t recno) {
  ASSERT_GE(recno, 1u);
  ASSERT_LE(recno, names.size());
  EXPECT_EQ(dbf->RecNo, recno);
  EXPECT_EQ(NameHeld(dbf), Pad(names[recno - 1]));
  EXPECT_EQ(std::stoul(IdHeld(dbf)), recno);
}

struct Walk {
  std::vector<std::uint32_t> records;  // the record held after each successful step
  int endCode = -1;                    // DBerror of the step that failed
  bool ended = false;
};

// Steps until a step fails or `cap` steps have succeeded.
Walk StepAll(DBdbf_Header* dbf, int (*step)(DBdbf_Header*), const std::vector<std::string>& names, std::size_t cap) {
  Walk w;
  for (std::size_t i = 0; i < cap; ++i) {
    if (step(dbf) == 0) {
      w.endCode = DBerror;
      w.ended = true;
      return w;
    }
    EXPECT_EQ(DBerror, 0);
    ExpectHolds(dbf, names, dbf->RecNo);
    w.records.push_back(dbf->RecNo);
  }
  return w;
}

class NdxTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (dbf_ != nullptr) CloseDB(dbf_);
  }

  void OpenPeople(const std::vector<std::string>& names) {
    WritePeople(names);
    dbf_ = OpenDB("people.dbf");
    ASSERT_NE(dbf_, nullptr) << DBerror_Text[DBerror];
  }

  TestDir dir_;
  DBdbf_Header* dbf_ = nullptr;
};

const std::vector<std::string> kFew = {"BRAVO", "CHARLIE", "ALPHA"};

TEST_F(NdxTest, OpenDecodesTheHeaderAndMakesTheIndexActive) {
  ASSERT_NO_FATAL_FAILURE(OpenPeople(kFew));
  NdxSpec desc;
  desc.entries = EntriesOn(kFew);
  desc.keyLength = kKeyLength;
  desc.keyLengthActual = 21;  // an odd size, so no decoder gets it by alignment
  desc.keysPerBlock = 0x17;
  desc.keyDescription = "UPPER(NAME)";
  NdxFile file = BuildNdx(desc);
  WriteFile("people.ndx", file.bytes);

  ASSERT_EQ(OpenDBX(dbf_, "people.ndx"), 1);
  EXPECT_EQ(DBerror, 0);
  EXPECT_EQ(dbf_->ActiveIndex, 1);
  const DBndx_Header* idx = dbf_->idx[0];
  ASSERT_NE(idx, nullptr);
  EXPECT_EQ(idx->StartingBlock, file.root);
  EXPECT_EQ(idx->BlockCnt, 2u);
  EXPECT_EQ(idx->KeyLength, kKeyLength);
  EXPECT_EQ(idx->KeysPerBlock, 0x17u);
  EXPECT_EQ(idx->KeyLengthActual, 21);
  EXPECT_STREQ(idx->KeyDescription, "UPPER(NAME)");
  EXPECT_EQ(idx->kptr, -1);
  EXPECT_EQ(idx->tos, nullptr);

  ASSERT_EQ(ReadDBkey(dbf_, Pad("CHARLIE").c_str()), 1);
  ExpectHolds(dbf_, kFew, 2);
}

TEST_F(NdxTest, NameWithoutDotGetsNdx) {
  ASSERT_NO_FATAL_FAILURE(OpenPeople(kFew));
  std::filesystem::create_directory("sub.d");
  WriteIndex("people.NDX", kFew);
  WriteIndex("sub.d/people.NDX", kFew);
  static const struct {
    const char* name;
    int code;
  } cases[] = {
      {"people", 0},
      {"people.NDX", 0},
      {"sub.d/people", 6},  // the '.' of the directory counts: nothing appended
      {"sub.d/people.NDX", 0},
      {"missing", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int n = OpenDBX(dbf_, c.name);
    EXPECT_EQ(DBerror, c.code);
    EXPECT_EQ(n, c.code == 0 ? 1 : 0);
    if (n != 0) CloseDBX(dbf_, n);
    EXPECT_EQ(dbf_->idx[0], nullptr);
  }
}

TEST_F(NdxTest, SixIndexesThenTheSeventhIsRefused) {
  ASSERT_NO_FATAL_FAILURE(OpenPeople(kFew));
  WriteIndex("people.ndx", kFew);
  for (int n = 1; n <= 6; ++n) {
    ASSERT_EQ(OpenDBX(dbf_, "people.ndx"), n);
    EXPECT_EQ(dbf_->ActiveIndex, n);
  }
  EXPECT_EQ(OpenDBX(dbf_, "people.ndx"), 0);
  EXPECT_EQ(DBerror, 12);
  EXPECT_EQ(dbf_->idx[6], nullptr);
  EXPECT_EQ(dbf_->ActiveIndex, 6);

  // A freed slot is the next one taken.
  CloseDBX(dbf_, 3);
  EXPECT_EQ(DBerror, 0);
  EXPECT_EQ(dbf_->idx[2], nullptr);
  EXPECT_EQ(OpenDBX(dbf_, "people.ndx"), 3);

  EXPECT_EQ(OpenDBX(nullptr, "people.ndx"), 0);
  EXPECT_EQ(DBerror, 5);
  // CloseDB in TearDown closes all six (the sanitizer build checks the leaks).
}

TEST_F(NdxTest, HeadersWhoseEntriesDoNotFitABlockAreRefused) {
  ASSERT_NO_FATAL_FAILURE(OpenPeople(kFew));
  const std::string sane = WriteIndex("sane.ndx", kFew).bytes;  // key 10, entry 20 bytes
  static const struct {
    const char* what;
    std::size_t offset;
    std::uint32_t value;
    int width;
    bool refused;
  } cases[] = {
      {"as many entries as fit", 14, 25, 4, false},  // 4 + 25 * 20 = 504
      {"one entry more than the block holds", 14, 26, 4, true},
      {"count with its high bytes set", 14, 0x00010003, 4, true},
      {"no entries per block", 14, 0, 4, true},
      {"entry larger than a block", 18, 600, 2, true},
      {"key longer than the entry", 12, 13, 2, true},
      {"key of no bytes", 12, 0, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = sane;
    PatchLe(bytes, c.offset, c.value, c.width);
    WriteFile("bad.ndx", bytes);
    dbf_->ActiveIndex = 4;
    int n = OpenDBX(dbf_, "bad.ndx");
    EXPECT_EQ(DBerror, c.refused ? 7 : 0);
    EXPECT_EQ(dbf_->ActiveIndex, c.refused ? 4 : 1);
    EXPECT_EQ(n, c.refused ? 0 : 1);
    if (n != 0) CloseDBX(dbf_, n);
    EXPECT_EQ(dbf_->idx[0], nullptr);
  }
  for (std::size_t size : {std::size_t{0}, std::size_t{511}}) {
    SCOPED_TRACE(size);
    WriteFile("short.ndx", sane.substr(0, size));
    EXPECT_EQ(OpenDBX(dbf_, "short.ndx"), 0);
    EXPECT_EQ(DBerror, 7);
    EXPECT_EQ(dbf_->idx[0], nullptr);
  }
}

TEST_F(NdxTest, KeyReadsNeedAnOpenActiveIndex) {
  ASSERT_NO_FATAL_FAILURE(OpenPeople(kFew));
  const std::string key = Pad("ALPHA");
  EXPECT_EQ(ReadDBkey(dbf_, key.c_str()), 0);
  EXPECT_EQ(DBerror, 8);
  EXPECT_EQ(NextDBkey(dbf_), 0);
  EXPECT_EQ(DBerror, 8);
  EXPECT_EQ(PrevDBkey(dbf_), 0);
  EXPECT_EQ(DBerror, 8);

  WriteIndex("people.ndx", kFew);
  ASSERT_EQ(OpenDBX(dbf_, "people.ndx"), 1);
  ASSERT_EQ(OpenDBX(dbf_, "people.ndx"), 2);
  ASSERT_EQ(ReadDBkey(dbf_, key.c_str()), 1);
  CloseDBX(dbf_, 2);
  EXPECT_EQ(dbf_->ActiveIndex, 2);
  for (int active : {2, 7, -1, 0}) {
    SCOPED_TRACE(active);
    dbf_->ActiveIndex = active;
    EXPECT_EQ(ReadDBkey(dbf_, key.c_str()), 0);
    EXPECT_EQ(DBerror, 8);
    EXPECT_EQ(NextDBkey(dbf_), 0);
    EXPECT_EQ(DBerror, 8);
  }
  dbf_->ActiveIndex = 1;
  EXPECT_EQ(ReadDBkey(dbf_, key.c_str()), 1);
  ExpectHolds(dbf_, kFew, 3);
}

TEST_F(NdxTest, KeyIsFoundOnlyInItsStoredFormAndFirstOfEqualKeys) {
  const std::vector<std::string> names = {"ADAMS", "SMITH", "BAKER", "SMITH", "CLARK", "SMITH", "TAYLOR"};
  ASSERT_NO_FATAL_FAILURE(OpenPeople(names));
  // Two keys a block puts the first SMITH last in a leaf and the others in
  // the next one; one block holds them all.
  for (std::uint32_t perBlock : {2u, 0u}) {
    SCOPED_TRACE(perBlock);
    WriteIndex("people.ndx", names, perBlock);
    int n = OpenDBX(dbf_, "people.ndx");
    ASSERT_EQ(n, 1);

    EXPECT_EQ(ReadDBkey(dbf_, "SMITH"), 0);
    EXPECT_EQ(DBerror, 9);
    EXPECT_EQ(dbf_->RecNo, kNoRecord);
    EXPECT_EQ(NameHeld(dbf_), std::string(kKeyLength, ' '));
    EXPECT_EQ(NextDBkey(dbf_), 0);
    EXPECT_EQ(DBerror, 13);

    EXPECT_EQ(ReadDBkey(dbf_, "SMITH     "), 1);
    EXPECT_EQ(DBerror, 0);
    ExpectHolds(dbf_, names, 2);
    Walk w = StepAll(dbf_, NextDBkey, names, 10);
    EXPECT_EQ(w.records, (std::vector<std::uint32_t>{4, 6, 7}));
    EXPECT_EQ(w.endCode, 10);
    CloseDBX(dbf_, n);
  }
}

// An entry that names a record the table cannot give (beyond its count)
// is no success: the caller would take the blanked buffers for that
// record. The entry stays current, so steps go on from it.
TEST_F(NdxTest, AKeyWhoseRecordCannotBeReadIsNoSuccess) {
  const std::vector<std::string> names = {"ALPHA", "BRAVO", "CHARLIE"};
  ASSERT_NO_FATAL_FAILURE(OpenPeople(names));
  NdxSpec desc;
  desc.entries = EntriesOn(names);
  desc.entries[1].record = 9;  // BRAVO names record 9 of 3
  desc.keyLength = kKeyLength;
  WriteFile("people.ndx", BuildNdx(desc).bytes);
  ASSERT_EQ(OpenDBX(dbf_, "people.ndx"), 1);

  EXPECT_EQ(ReadDBkey(dbf_, Pad("BRAVO").c_str()), 0);
  EXPECT_EQ(DBerror, 10);
  EXPECT_EQ(dbf_->RecNo, kNoRecord);
  EXPECT_EQ(NextDBkey(dbf_), 1);
  ExpectHolds(dbf_, names, 3);
  EXPECT_EQ(PrevDBkey(dbf_), 0);
  EXPECT_EQ(DBerror, 10);
  EXPECT_EQ(PrevDBkey(dbf_), 1);
  ExpectHolds(dbf_, names, 1);
}

TEST_F(NdxTest, StepsPastEitherEndThenHaveNoCurrentKey) {
  ASSERT_NO_FATAL_FAILURE(OpenPeople(kFew));
  WriteIndex("people.ndx", kFew);  // one block: the root is the leaf
  ASSERT_EQ(OpenDBX(dbf_, "people.ndx"), 1);
  static const struct {
    const char* start;
    int (*step)(DBdbf_Header*);
    int code;
  } cases[] = {
      {"CHARLIE", NextDBkey, 10},
      {"ALPHA", PrevDBkey, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    ASSERT_EQ(ReadDBkey(dbf_, Pad(c.start).c_str()), 1);
    std::uint32_t held = dbf_->RecNo;
    EXPECT_EQ(c.step(dbf_), 0);
    EXPECT_EQ(DBerror, c.code);
    ExpectHolds(dbf_, kFew, held);  // the last record reached stays
    for (int (*step)(DBdbf_Header*) : {NextDBkey, PrevDBkey, NextDBkey}) {
      EXPECT_EQ(step(dbf_), 0);
      EXPECT_EQ(DBerror, 13);
      EXPECT_EQ(dbf_->RecNo, held);
    }
  }
  // A failed search leaves no current key either; a found one gives it back.
  EXPECT_EQ(ReadDBkey(dbf_, Pad("ZULU").c_str()), 0);
  EXPECT_EQ(DBerror, 9);
  EXPECT_EQ(PrevDBkey(dbf_), 0);
  EXPECT_EQ(DBerror, 13);
  EXPECT_EQ(NextDBkey(dbf_), 0);
  EXPECT_EQ(DBerror, 13);
  ASSERT_EQ(ReadDBkey(dbf_, Pad("ALPHA").c_str()), 1);
  EXPECT_EQ(NextDBkey(dbf_), 1);
  ExpectHolds(dbf_, kFew, 1);
}

// Names with repeats, record order unlike key order, and one greatest key.
std::vector<std::string> ManyNames(int count) {
  std::vector<std::string> names;
  for (int r = 1; r < count; ++r) {
    std::string digits = std::to_string((r * 7) % (count / 2 + 1));
    names.push_back("N" + std::string(3 - digits.size(), '0') + digits);
  }
  names.push_back("ZZZ");
  return names;
}

const struct TreeCase {
  std::uint32_t perBlock;
  int count;
  std::size_t levels;
} kTrees[] = {
    {0, 20, 1},
    {3, 8, 2},
    {3, 21, 3},
    {4, 17, 3},  // the last interior block has one child: no keyed entry
    {2, 16, 4},
};

TEST_F(NdxTest, WalksEveryRecordInKeyOrderBothWays) {
  for (const TreeCase& t : kTrees) {
    SCOPED_TRACE(testing::Message() << "perBlock " << t.perBlock << " count " << t.count);
    std::vector<std::string> names = ManyNames(t.count);
    ASSERT_NO_FATAL_FAILURE(OpenPeople(names));
    ASSERT_EQ(WriteIndex("people.ndx", names, t.perBlock).levels.size(), t.levels);
    ASSERT_EQ(OpenDBX(dbf_, "people.ndx"), 1);
    std::vector<std::uint32_t> order = RecordsInKeyOrder(names);

    ASSERT_EQ(ReadDBkey(dbf_, Pad(names[order.front() - 1]).c_str()), 1);
    Walk forward = StepAll(dbf_, NextDBkey, names, names.size());
    forward.records.insert(forward.records.begin(), order.front());
    EXPECT_EQ(forward.records, order);
    EXPECT_EQ(forward.endCode, 10);

    ASSERT_EQ(ReadDBkey(dbf_, Pad("ZZZ").c_str()), 1);
    Walk backward = StepAll(dbf_, PrevDBkey, names, names.size());
    backward.records.insert(backward.records.begin(), order.back());
    std::reverse(backward.records.begin(), backward.records.end());
    EXPECT_EQ(backward.records, order);
    EXPECT_EQ(backward.endCode, 11);

    // Turning round anywhere comes back to the same entry, also where the
    // step crosses into another block.
    ASSERT_EQ(ReadDBkey(dbf_, Pad(names[order.front() - 1]).c_str()), 1);
    for (std::size_t i = 1; i < order.size(); ++i) {
      ASSERT_EQ(NextDBkey(dbf_), 1);
      ASSERT_EQ(PrevDBkey(dbf_), 1);
      EXPECT_EQ(dbf_->RecNo, order[i - 1]);
      ASSERT_EQ(NextDBkey(dbf_), 1);
      EXPECT_EQ(dbf_->RecNo, order[i]);
    }
    CloseDB(dbf_);
    dbf_ = nullptr;
  }
}

TEST_F(NdxTest, SearchFindsTheFirstOfEachKeyAndNothingElse) {
  for (const TreeCase& t : kTrees) {
    SCOPED_TRACE(testing::Message() << "perBlock " << t.perBlock << " count " << t.count);
    std::vector<std::string> names = ManyNames(t.count);
    ASSERT_NO_FATAL_FAILURE(OpenPeople(names));
    WriteIndex("people.ndx", names, t.perBlock);
    ASSERT_EQ(OpenDBX(dbf_, "people.ndx"), 1);

    std::vector<std::uint32_t> order = RecordsInKeyOrder(names);
    for (std::size_t i = 0; i < order.size(); ++i) {
      const std::string& key = names[order[i] - 1];
      if (i > 0 && names[order[i - 1] - 1] == key) continue;
      SCOPED_TRACE(key);
      EXPECT_EQ(ReadDBkey(dbf_, Pad(key).c_str()), 1);
      EXPECT_EQ(DBerror, 0);
      ExpectHolds(dbf_, names, order[i]);
    }
    for (const char* absent : {"A", "N0005", "N999", "ZZZZ", "~"}) {
      SCOPED_TRACE(absent);
      EXPECT_EQ(ReadDBkey(dbf_, Pad(absent).c_str()), 0);
      EXPECT_EQ(DBerror, 9);
      EXPECT_EQ(dbf_->RecNo, kNoRecord);
    }
    CloseDB(dbf_);
    dbf_ = nullptr;
  }
}

// Keys N001 ... N020 in record order and ZZZ, three a block: leaves 1 to 7,
// interior blocks 8 to 10, root 11.
TEST_F(NdxTest, DamagedBlocksEndSearchesAndStepsWithoutStrayReads) {
  std::vector<std::string> names;
  for (int r = 1; r <= 20; ++r) names.push_back("N" + std::string(r < 10 ? "00" : "0") + std::to_string(r));
  names.push_back("ZZZ");
  ASSERT_NO_FATAL_FAILURE(OpenPeople(names));
  const NdxFile sane = WriteIndex("sane.ndx", names, 3);
  ASSERT_EQ(sane.levels.size(), 3u);
  const int entry = 20;
  const std::uint32_t root = sane.root;
  const std::uint32_t middleLeaf = sane.levels[0][3];      // N010 to N012
  const std::uint32_t middleInterior = sane.levels[1][1];  // N010 to N018

  const struct {
    const char* what;
    std::size_t offset;
    std::uint32_t value;
    std::size_t truncateTo;  // 0: keep the whole file
    const char* search;      // a key whose way meets the damage
    int forward;             // records reached by NextDBkey from N001, -1: N001 not found
    int backward;            // records reached by PrevDBkey from ZZZ, -1: ZZZ not found
  } cases[] = {
      {"root count beyond the block", root * 512, 200, 0, "N010", -1, -1},
      {"leaf count one beyond the block", middleLeaf * 512, 4, 0, "N011", 8, 8},
      {"child beyond the file", NdxEntryOffset(root, 1, entry), 9999, 0, "N011", 8, 2},
      {"child is the header block", NdxEntryOffset(root, 1, entry), 0, 0, "N011", 8, 2},
      {"root beyond the file", 0, 9999, 0, "N011", -1, -1},
      {"root block cut short", 0, root, 11 * 512 + 300, "N011", -1, -1},
      {"root is its own first child", NdxEntryOffset(root, 0, entry), root, 0, "N001", -1, 999},
      {"interior block points back at the root", NdxEntryOffset(middleInterior, 0, entry), root, 0, "N010", 999,
       999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = sane.bytes;
    PatchLe(bytes, c.offset, c.value, 4);
    if (c.truncateTo != 0) bytes.resize(c.truncateTo);
    WriteFile("bad.ndx", bytes);
    ASSERT_EQ(OpenDBX(dbf_, "bad.ndx"), 1);

    EXPECT_EQ(ReadDBkey(dbf_, Pad(c.search).c_str()), 0);
    EXPECT_EQ(DBerror, 9);
    EXPECT_EQ(dbf_->RecNo, kNoRecord);

    // 999: a cycle that a walk may go round a bounded number of times.
    static const std::size_t kCap = 5000;
    const struct {
      const char* start;
      int expected;
      int (*step)(DBdbf_Header*);
      int code;
    } walks[] = {{"N001", c.forward, NextDBkey, 10}, {"ZZZ", c.backward, PrevDBkey, 11}};
    for (const auto& w : walks) {
      SCOPED_TRACE(w.start);
      int found = ReadDBkey(dbf_, Pad(w.start).c_str());
      EXPECT_EQ(found, w.expected < 0 ? 0 : 1);
      if (found == 0) continue;
      Walk got = StepAll(dbf_, w.step, names, kCap);
      EXPECT_TRUE(got.ended);
      EXPECT_EQ(got.endCode, w.code);
      if (w.expected != 999) {
        EXPECT_EQ(got.records.size(), static_cast<std::size_t>(w.expected));
      }
      EXPECT_EQ(dbf_->idx[0]->kptr, -1);
      EXPECT_EQ(dbf_->idx[0]->tos, nullptr);
    }
    CloseDBX(dbf_, 1);
  }
}

// Entries of 127 bytes, four a block, fill a block exactly: a full interior
// block would have no room for its last child pointer.
TEST_F(NdxTest, InteriorCountLeavingNoRoomForTheLastChildIsRefused) {
  std::vector<std::string> names;
  for (int r = 1; r <= 8; ++r) names.push_back("K" + std::to_string(r));
  ASSERT_NO_FATAL_FAILURE(OpenPeople(names));
  NdxSpec desc;
  desc.entries = EntriesOn(names);
  desc.keyLength = 119;
  desc.keyLengthActual = 127;
  desc.keysPerBlock = 4;
  NdxFile file = BuildNdx(desc);
  ASSERT_EQ(file.levels.size(), 2u);
  std::string bytes = file.bytes;
  WriteFile("sane.ndx", bytes);
  PatchLe(bytes, file.root * 512, 4, 4);  // four keyed entries: the pointer would sit at byte 512
  WriteFile("full.ndx", bytes);

  ASSERT_EQ(OpenDBX(dbf_, "sane.ndx"), 1);
  std::string last = names.back();
  last.resize(119, ' ');
  EXPECT_EQ(ReadDBkey(dbf_, last.c_str()), 1);
  EXPECT_EQ(dbf_->RecNo, 8u);
  CloseDBX(dbf_, 1);

  ASSERT_EQ(OpenDBX(dbf_, "full.ndx"), 1);
  std::string beyond(119, '~');
  EXPECT_EQ(ReadDBkey(dbf_, beyond.c_str()), 0);
  EXPECT_EQ(DBerror, 9);
  EXPECT_EQ(ReadDBkey(dbf_, last.c_str()), 0);
  EXPECT_EQ(DBerror, 9);
}

}  // namespace
