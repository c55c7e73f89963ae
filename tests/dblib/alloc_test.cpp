// Running out of memory at each allocation in turn: the library reports
// "Not Enough Memory" where it must, and leaves nothing allocated or open
// (the sanitizer build checks for leaks).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dblib/dblib.h"
#include "dblib/dbmem.h"
#include "tests/support/dbfwriter.h"
#include "tests/support/ndxwriter.h"
#include "tests/support/testdir.h"

namespace {

struct NoFailureAfter {
  ~NoFailureAfter() { DBfailAllocAt = 0; }
};

void WriteTable(int records) {
  DbfSpec desc;
  desc.fields = {{"NAME", 'C', 10}, {"ID", 'N', 4}, {"SINCE", 'D', 8}};
  for (int i = 1; i <= records; ++i) desc.records.push_back({{"N" + std::to_string(1000 + i), std::to_string(i), ""}});
  WriteFile("T.DBF", BuildDbf(desc));

  NdxSpec index;
  index.keyLength = 10;
  index.keysPerBlock = 3;
  for (int i = 1; i <= records; ++i) index.entries.push_back({"N" + std::to_string(1000 + i), static_cast<std::uint32_t>(i)});
  WriteFile("T.NDX", BuildNdx(index).bytes);
}

TEST(DbAlloc, EveryFailureInOpenDBIsReported) {
  TestDir dir;
  NoFailureAfter reset;
  WriteTable(5);
  int failures = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    DBfailAllocAt = n;
    DBdbf_Header* h = OpenDB("T");
    if (h != nullptr) {
      EXPECT_EQ(DBerror, 0);
      CloseDB(h);
      break;
    }
    EXPECT_EQ(DBerror, 2);
    ++failures;
  }
  // Header, window, the deletion flag and three fields with their buffers.
  EXPECT_EQ(failures, 10);
}

TEST(DbAlloc, EveryFailureInOpenDBXIsReported) {
  TestDir dir;
  NoFailureAfter reset;
  WriteTable(5);
  DBdbf_Header* h = OpenDB("T");
  ASSERT_NE(h, nullptr);
  int failures = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    DBfailAllocAt = n;
    int number = OpenDBX(h, "T");
    if (number != 0) {
      EXPECT_EQ(number, 1);
      EXPECT_EQ(DBerror, 0);
      break;
    }
    EXPECT_EQ(DBerror, 2);
    EXPECT_EQ(h->idx[0], nullptr);
    ++failures;
  }
  EXPECT_EQ(failures, 3);
  CloseDB(h);
}

// A path node that cannot be allocated is left out; the search still finds
// its key and the caller sees its own outcome, not the allocation's.
TEST(DbAlloc, FailedPathNodeDoesNotFailTheSearch) {
  TestDir dir;
  NoFailureAfter reset;
  WriteTable(20);
  DBdbf_Header* h = OpenDB("T");
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(OpenDBX(h, "T.NDX"), 1);
  DBfailAllocAt = 1;
  EXPECT_EQ(ReadDBkey(h, "N1007     "), 1);
  EXPECT_EQ(DBerror, 0);
  EXPECT_EQ(h->RecNo, 7u);
  int steps = 0;
  while (NextDBkey(h)) ++steps;
  EXPECT_EQ(DBerror, 10);
  EXPECT_GT(steps, 0);
  EXPECT_LE(steps, 13);
  CloseDB(h);
}

}  // namespace
