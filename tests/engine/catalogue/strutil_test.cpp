// The string copies the engine's names share.
#include "engine/catalogue/strutil.h"

#include <gtest/gtest.h>

#include "tests/engine/catalogue/sortorder_fixture.h"

namespace {

TEST(StrutilTest, CopyReturnsTheLengthAndMayOverlap) {
  char buf[16];
  EXPECT_EQ(STRCOP(buf, "ABC"), 3);
  EXPECT_STREQ(buf, "ABC");
  EXPECT_EQ(STRCOP(buf, ""), 0);
  EXPECT_STREQ(buf, "");
  // The names layer copies the tail of a path over the path itself.
  char path[] = "DIR\\CUST.DB";
  EXPECT_EQ(STRCOP(path, path + 4), 7);
  EXPECT_STREQ(path, "CUST.DB");
}

TEST(StrutilTest, LowerCaseCopyWithoutATableIsAscii) {
  char buf[16];
  STRCPYLOWER(buf, "AB[\xC6]z");
  EXPECT_STREQ(buf, "ab[\xC6]z");
}

using StrutilTableTest = SortOrderTest;

TEST_F(StrutilTableTest, LowerCaseCopyFollowsTheTable) {
  char buf[16];
  STRCPYLOWER(buf, "A\xC6 Q");
  EXPECT_STREQ(buf, "a\xE6 q");
  block[1024 + 'Q'] = 'Q';  // Q without a lower-case form stays
  STRCPYLOWER(buf, "XQ");
  EXPECT_STREQ(buf, "xQ");
}

}  // namespace
