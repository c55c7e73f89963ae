// What both exports share: the output file's name and the progress
// percentage.
#include <gtest/gtest.h>

#include <cstdint>

#include "textexport/console.h"

namespace {

TEST(OutputName, FirstDotAnywhereEndsTheName) {
  static const struct {
    const char* table;
    const char* output;
  } cases[] = {
      {"CUSTOMER", "CUSTOMER.TXT"},
      {"CUSTOMER.DBF", "CUSTOMER.TXT"},
      {"orders.db", "orders.TXT"},
      {"C:DATA\\ACCOUNTS", "C:DATA\\ACCOUNTS.TXT"},
      {"../data/T.DB", ".TXT"},  // the first dot, here that of "..", ends it
      {"A.B.C", "A.TXT"},
      {"", ".TXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    EXPECT_EQ(textexport::OutputName(c.table), c.output);
  }
}

// paratext counts in 32 signed bits, basetext in 32 unsigned ones: the
// product by 100 passes either range long before the counts do.
TEST(ProgressPercent, NoTableSizeOverflowsIt) {
  static const struct {
    std::int64_t done, total;
    int percent;
  } cases[] = {
      {64, 128, 50},
      {64, 200, 32},
      {128, 128, 100},
      {21474837, 21474900, 99},  // done * 100 passes 2^31 here
      {30000000, 40000000, 75},
      {2147483584, 2147483647, 99},
      {42949673, 42949700, 99},  // done * 100 passes 2^32 here
      {4294967232, 4294967295, 99},
      {4294967295, 4294967295, 100},
      {0, 0, 100},  // no records
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.done);
    EXPECT_EQ(textexport::ProgressPercent(c.done, c.total), c.percent);
  }
}

}  // namespace
