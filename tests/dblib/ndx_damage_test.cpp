// .NDX indexes damaged on purpose: a sound three-level index over a sound
// table cut to every shorter length, and its header bytes and every block's
// count set to 0x00, 0xFF and boundary values. Opening either succeeds or
// fails with a documented code; every search and step that succeeds leaves
// the table's buffers holding the record it names, whole; no read strays
// (the sanitizer build checks) and no walk runs on without end. A cut index
// keeps sound entries only, so a key it finds is on its own record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dblib/dblib.h"
#include "tests/support/dbfwriter.h"
#include "tests/support/ndxwriter.h"
#include "tests/support/testdir.h"

namespace {

constexpr int kRecords = 40;
constexpr int kSteps = 2 * kRecords + 5;

std::string KeyOf(int r) { return "KEY" + std::to_string(1000 + r) + "   "; }

std::string Table() {
  DbfSpec desc;
  desc.fields = {{"NAME", 'C', 10}, {"ID", 'N', 4}};
  for (int r = 1; r <= kRecords; ++r) desc.records.push_back(DbfRecord{{KeyOf(r), std::to_string(r)}});
  return BuildDbf(desc);
}

std::string Index() {
  NdxSpec desc;
  desc.keyLength = 10;
  desc.keysPerBlock = 4;
  for (int r = 1; r <= kRecords; ++r) desc.entries.push_back({KeyOf(r), static_cast<std::uint32_t>(r)});
  return BuildNdx(desc).bytes;
}

// After a call that succeeded: the buffers hold the record RecNo names.
void ExpectWholeRecord(const DBdbf_Header* dbf) {
  if (dbf->RecNo == 0xFFFFFFFFu) return;
  ASSERT_GE(dbf->RecNo, 1u);
  ASSERT_LE(dbf->RecNo, static_cast<std::uint32_t>(kRecords));
  EXPECT_EQ(std::stoul(dbf->Fields->Next->Next->Data), dbf->RecNo);
  EXPECT_EQ(std::string(dbf->Fields->Next->Data), KeyOf(static_cast<int>(dbf->RecNo)));
}

void Walk(DBdbf_Header* dbf, int (*step)(DBdbf_Header*)) {
  int n = 0;
  while (n < kSteps && step(dbf) != 0) {
    ExpectWholeRecord(dbf);
    ++n;
  }
  // A sound walk ends; one that does not has looped.
  EXPECT_LT(n, kSteps);
}

// Opens the damaged index on the sound table and exercises it; the number of
// keys found.
int Exercise(const std::string& index, bool soundEntries) {
  int found = 0;
  WriteFile("PEOPLE.NDX", index);
  DBdbf_Header* dbf = OpenDB("PEOPLE.DBF");
  if (dbf == nullptr) {
    ADD_FAILURE() << "the sound table did not open";
    return 0;
  }
  if (OpenDBX(dbf, "PEOPLE.NDX") == 0) {
    EXPECT_GT(DBerror, 0);
    EXPECT_LT(DBerror, DBerr_Count);
  } else {
    for (int r : {1, 2, 17, kRecords}) {
      if (ReadDBkey(dbf, KeyOf(r).c_str()) != 0) {
        ++found;
        ExpectWholeRecord(dbf);
        if (soundEntries) {
          EXPECT_EQ(dbf->RecNo, static_cast<std::uint32_t>(r));
        }
      } else {
        EXPECT_GT(DBerror, 0);
      }
      Walk(dbf, NextDBkey);
      ReadDBkey(dbf, KeyOf(r).c_str());
      Walk(dbf, PrevDBkey);
    }
  }
  CloseDB(dbf);
  return found;
}

TEST(NdxDamage, IndexCutShort) {
  TestDir dir;
  WriteFile("PEOPLE.DBF", Table());
  std::string sound = Index();
  ASSERT_EQ(Exercise(sound, true), 4);
  for (std::size_t len = 0; len < sound.size(); ++len) {
    SCOPED_TRACE("cut to " + std::to_string(len));
    Exercise(sound.substr(0, len), true);
  }
}

TEST(NdxDamage, HeaderAndBlockCountBytes) {
  TestDir dir;
  WriteFile("PEOPLE.DBF", Table());
  std::string sound = Index();
  std::vector<std::size_t> offsets;
  for (std::size_t at = 0; at < 24 + 8; ++at) offsets.push_back(at);
  for (std::size_t block = 512; block < sound.size(); block += 512) {
    for (std::size_t at = block; at < block + 4; ++at) offsets.push_back(at);
  }
  for (std::size_t at : offsets) {
    for (std::uint8_t v : {0x00, 0xFF, 0x01, 0x7F, 0x80, 0xFE}) {
      SCOPED_TRACE("byte " + std::to_string(at) + " set to " + std::to_string(v));
      std::string damaged = sound;
      damaged[at] = static_cast<char>(v);
      Exercise(damaged, false);
    }
  }
}

}  // namespace
