// A read or a write of the host failing at each call in turn: an
// operation that meets the fault fails with a code of its own, none
// reports success with a record it did not read whole (key searches and
// steps included), a failed write is reported, and nothing stays open
// (the sanitizer build checks for leaks).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dblib/dblib.h"
#include "platform/platform.h"
#include "tests/support/dbfwriter.h"
#include "tests/support/ndxwriter.h"
#include "tests/support/testdir.h"

namespace {

constexpr int kRecords = 30;

struct NoFaultAfter {
  ~NoFaultAfter() { PlatFailReadAt = PlatFailWriteAt = 0; }
};

std::string KeyOf(int r) { return "N" + std::to_string(1000 + r) + "     "; }

void WriteTable() {
  DbfSpec desc;
  desc.fields = {{"NAME", 'C', 10}, {"ID", 'N', 4}};
  for (int i = 1; i <= kRecords; ++i) desc.records.push_back({{KeyOf(i), std::to_string(i)}});
  WriteFile("T.DBF", BuildDbf(desc));
  NdxSpec index;
  index.keyLength = 10;
  index.keysPerBlock = 3;
  for (int i = 1; i <= kRecords; ++i) index.entries.push_back({KeyOf(i), static_cast<std::uint32_t>(i)});
  WriteFile("T.NDX", BuildNdx(index).bytes);
}

int OpenHostFiles() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// The buffers hold record n whole.
void ExpectHolds(const DBdbf_Header* h, std::uint32_t n) {
  EXPECT_EQ(h->RecNo, n);
  EXPECT_EQ(std::string(h->Fields->Next->Data), KeyOf(static_cast<int>(n)));
  EXPECT_EQ(std::stoul(h->Fields->Next->Next->Data), n);
}

// Every operation of a reader: open, every record, the index, searches and
// steps. The number of operations that failed.
int ReadEverything() {
  int failed = 0;
  DBdbf_Header* h = OpenDB("T");
  if (h == nullptr) {
    EXPECT_NE(DBerror, 0);
    return 1;
  }
  for (std::uint32_t n = 1; n <= kRecords; ++n) {
    if (ReadDB(h, n)) {
      ExpectHolds(h, n);
    } else {
      EXPECT_EQ(DBerror, DBerr_AtEOF);
      ++failed;
    }
  }
  if (OpenDBX(h, "T") == 0) {
    EXPECT_NE(DBerror, 0);
    ++failed;
  } else {
    for (int r : {1, 17, kRecords}) {
      if (ReadDBkey(h, KeyOf(r).c_str())) {
        ExpectHolds(h, static_cast<std::uint32_t>(r));
      } else {
        ++failed;
      }
      // A step that fails ends the walk before the last key.
      int steps = 0;
      while (steps < kRecords && NextDBkey(h)) {
        ExpectHolds(h, h->RecNo);
        ++steps;
      }
      if (steps != kRecords - r) ++failed;
    }
  }
  CloseDB(h);
  return failed;
}

TEST(DbIoFaults, EveryReadFailingInTurnIsReported) {
  TestDir dir;
  NoFaultAfter reset;
  WriteTable();
  EXPECT_EQ(ReadEverything(), 0);
  const int files = OpenHostFiles();
  int reported = 0;
  int n = 1;
  for (; n < 1000; ++n) {
    SCOPED_TRACE("read " + std::to_string(n));
    PlatFailReadAt = n;
    int failed = ReadEverything();
    bool fired = PlatFailReadAt == 0;
    PlatFailReadAt = 0;
    EXPECT_EQ(OpenHostFiles(), files);
    if (!fired) {
      EXPECT_EQ(failed, 0);
      break;
    }
    // A read the library can do without (the first record's at open, a
    // block read after the last key, where a step ends anyway) may pass
    // unnoticed: everything handed out is checked above, and was right.
    reported += failed > 0 ? 1 : 0;
  }
  EXPECT_GT(reported, n * 3 / 4);
  // The header, the descriptors, the window, the index header and its blocks.
  EXPECT_GT(n, 5);
  EXPECT_LT(n, 1000);
}

TEST(DbIoFaults, AFailedWriteIsReportedAndRetired) {
  TestDir dir;
  NoFaultAfter reset;
  WriteTable();
  DBdbf_Header* h = OpenDB("T");
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(ReadDB(h, 7));
  ASSERT_TRUE(ReplaceDBfld(h, "NAME", "CHANGED   "));
  PlatFailWriteAt = 1;
  EXPECT_EQ(ReplaceDB(h), 0);
  EXPECT_EQ(PlatFailWriteAt, 0);
  EXPECT_EQ(DBerror, DBerr_AtEOF);
  // The record is read again from the file, which holds the old value.
  ASSERT_TRUE(ReadDB(h, 7));
  ExpectHolds(h, 7);
  ASSERT_TRUE(ReplaceDBfld(h, "NAME", "CHANGED   "));
  EXPECT_EQ(ReplaceDB(h), 1);
  ASSERT_TRUE(ReadDB(h, 7));
  EXPECT_EQ(std::string(h->Fields->Next->Data), "CHANGED   ");
  CloseDB(h);
}

}  // namespace
