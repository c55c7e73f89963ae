// The engine's string, memory and integer utilities.
#include "engine/catalogue/strutil.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/engine/catalogue/sortorder_fixture.h"

namespace {

TEST(StrutilTest, StrnplusKeepsTheRightWholeAndCutsTheLeft) {
  const std::string s200(200, 'L'), s55(55, 'R'), s56(56, 'R');
  const struct {
    std::string left, right;
    int budget;
    std::string expected;
    int whole;
  } cases[] = {
      {"ABCDEFG", "XY", 8, "ABCDEXY", 0},
      {"ABCDE", "XY", 8, "ABCDEXY", 1},        // exactly the budget, NUL included
      {"ABCDEF", "XY", 8, "ABCDEXY", 0},
      {"", "XY", 3, "XY", 1},
      {"AB", "", 1, "", 0},                    // room for the NUL only
      {s200, s55, 0, s200 + s55, 1},           // 0 means 256
      {s200, s56, 0, std::string(199, 'L') + s56, 0},
      {s200, s56, 300, std::string(199, 'L') + s56, 0},  // above 256 counts as 256
      {s200, s56, -1, std::string(199, 'L') + s56, 0},
      {"AB", "WXYZ", 4, "WXY", 0},             // a right that cannot fit keeps what does
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left.size() << " + " << c.right.size() << " in " << c.budget);
    std::array<char, 300> dst;
    dst.fill('#');
    EXPECT_EQ(STRNPLUS(dst.data(), c.left.c_str(), c.right.c_str(), static_cast<std::int16_t>(c.budget)), c.whole);
    EXPECT_EQ(std::string(dst.data()), c.expected);
  }
}

TEST(StrutilTest, StrnplusDestinationMayBeEitherOperand) {
  char buf[16] = "XY";
  EXPECT_EQ(STRNPLUS(buf, "ABCDEFG", buf, 8), 0);
  EXPECT_STREQ(buf, "ABCDEXY");
  char left[16] = "ABCDEFG";
  EXPECT_EQ(STRNPLUS(left, left, "XY", 8), 0);
  EXPECT_STREQ(left, "ABCDEXY");
  char both[16] = "AB";
  EXPECT_EQ(STRPLUS(both, both, both), 1);
  EXPECT_STREQ(both, "ABAB");
}

TEST(StrutilTest, BlanktrimNeverRemovesTheFirstCharacter) {
  static const struct {
    const char *in, *out;
  } cases[] = {
      {"   ", " "}, {"AB  ", "AB"}, {" A ", " A"}, {"A B", "A B"},
      {"A", "A"},   {" ", " "},     {"", ""},      {"AB\t ", "AB\t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.in << '"');
    char buf[8];
    std::strcpy(buf, c.in);
    BLANKTRIM(buf);
    EXPECT_STREQ(buf, c.out);
  }
}

TEST(StrutilTest, CharacterSearchesAnswerTheLengthOnAMiss) {
  static const struct {
    const char* s;
    int c, first, last, found;
  } cases[] = {
      {"ABCA", 'A', 0, 3, 1}, {"ABCA", 'C', 2, 2, 1}, {"ABCA", 'Z', 4, 4, 0},
      {"", 'A', 0, 0, 0},     {"AB", 0, 2, 2, 0},     {"a\xE9z", 0xE9, 1, 1, 1},
      {"a\xE9z", -23, 1, 1, 1},  // a sign-extended char finds itself
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.s << "\" " << c.c);
    const auto ch = static_cast<std::int16_t>(c.c);
    EXPECT_EQ(FNDXA(c.s, ch), c.first);
    EXPECT_EQ(RFNDXA(c.s, ch), c.last);
    EXPECT_EQ(FINDMA(c.s, ch), c.found);
  }
  EXPECT_EQ(COMMON("abc", "xyc"), 1);
  EXPECT_EQ(COMMON("abc", "xyz"), 0);
  EXPECT_EQ(COMMON("", "abc"), 0);
  EXPECT_EQ(COMMON("abc", ""), 0);
}

TEST(StrutilTest, MemorySearchesStopAtTheCount) {
  const std::uint8_t bytes[] = {0, 0, 7, 0, 9};
  std::int16_t pos = -1;
  EXPECT_EQ(FINDMC(bytes, 7, 3), 1);
  EXPECT_EQ(FINDMC(bytes, 7, 2), 0);
  EXPECT_EQ(FINDMC(bytes, 9, 4), 0);
  EXPECT_EQ(FINDMCX(bytes, 7, 5, &pos), 1);
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(FINDMCX(bytes, 9, 4, &pos), 0);
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(FINDMCX(bytes, 7, 0, &pos), 0);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(FINDMMC(bytes, 0, 2), 0);  // a blank field
  EXPECT_EQ(FINDMMC(bytes, 0, 3), 1);
  EXPECT_EQ(FINDMMC(bytes, 0, 0), 0);

  const std::int16_t words[] = {-1, -1, 300, -1};
  EXPECT_EQ(FINDMI(words, 300, 3), 1);
  EXPECT_EQ(FINDMI(words, 300, 2), 0);
  EXPECT_EQ(FINDMI(words, 44, 4), 0);  // 300 and 44 share their low byte
  EXPECT_EQ(FINDMMI(words, -1, 2), 0);
  EXPECT_EQ(FINDMMI(words, -1, 3), 1);
  EXPECT_EQ(FINDMMI(words, -1, 0), 0);
}

TEST(StrutilTest, CopiesAppendsAndClears) {
  char buf[16];
  EXPECT_EQ(STRCOP(buf, "ABC"), 3);
  EXPECT_STREQ(buf, "ABC");
  EXPECT_EQ(STRCOP(buf, ""), 0);
  CHARCAT(buf, 'x');
  CHARCAT(buf, 'y');
  EXPECT_STREQ(buf, "xy");

  char out[8] = "-------";
  char* w = out;
  COPY1(&w, "abc", 3);
  COPY1(&w, "de", 2);
  COPY1(&w, "zz", 0);
  EXPECT_EQ(w, out + 5);
  EXPECT_STREQ(out, "abcde--");

  std::uint8_t bytes[] = {1, 2, 3, 4};
  CLEARCHARS(bytes, 3);
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(bytes[3], 4);
  EXPECT_EQ(bytes[0] | bytes[1], 0);
}

TEST(StrutilTest, IntegerMaximaAreSigned) {
  EXPECT_EQ(MAX1(-1, 1), 1);
  EXPECT_EQ(MIN1(-1, 1), -1);
  EXPECT_EQ(MAX1(INT16_MIN, INT16_MAX), INT16_MAX);
  EXPECT_EQ(MIN1(INT16_MIN, INT16_MAX), INT16_MIN);
  EXPECT_EQ(LMAX1(-70000, 65536), 65536);
  EXPECT_EQ(LMAX1(INT32_MIN, -1), -1);
}

TEST(StrutilTest, CaseMappingWithoutATableIsAscii) {
  char buf[16];
  STRCPYUPPER(buf, "c:\\d\xE6ta");
  EXPECT_STREQ(buf, "C:\\D\xE6TA");
  STRCPYLOWER(buf, "AB[\xC6]z");
  EXPECT_STREQ(buf, "ab[\xC6]z");
  char bytes[] = {'a', 'b', 'c'};  // no NUL: STOUPPER goes by the count
  STOUPPER(bytes, 2);
  EXPECT_EQ(std::string(bytes, 3), "ABc");
}

using StrutilTableTest = SortOrderTest;

TEST_F(StrutilTableTest, CaseMappingFollowsTheTable) {
  char buf[16] = "a\xE6 q";
  STRUPPER(buf);
  EXPECT_STREQ(buf, "A\xC6 Q");
  STRLOWER(buf);
  EXPECT_STREQ(buf, "a\xE6 q");
  block[768 + 'q'] = 0;  // q without an upper-case form stays
  STRCPYUPPER(buf, "xq");
  EXPECT_STREQ(buf, "Xq");
  std::uint8_t bytes[] = {kLigLower, 'e'};
  STOUPPER(bytes, 2);
  EXPECT_EQ(bytes[0], kLigUpper);
  EXPECT_EQ(bytes[1], 'E');
}

}  // namespace
