// Character classes, case forms and the two byte-string comparisons, in the
// built-in order and under a small sort-order table.
#include "engine/catalogue/charorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/engine/catalogue/sortorder_fixture.h"

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

// The first len bytes of a literal on the heap with nothing after them, so
// the address sanitizer sees any read past the compared length.
std::vector<std::uint8_t> Exact(const char* s, int len) {
  return std::vector<std::uint8_t>(s, s + len);
}

struct CompareCase {
  const char* a;
  const char* b;
  int len;
  int expected;  // -1, 0, 1
};

using CompareFn = std::int16_t (*)(const void*, const void*, std::int16_t);

void RunCompare(CompareFn fn, const CompareCase* cases, std::size_t n, bool exact) {
  for (std::size_t i = 0; i < n; ++i) {
    const CompareCase& c = cases[i];
    SCOPED_TRACE(testing::Message() << "case " << i << ": \"" << c.a << "\" vs \"" << c.b << "\" len " << c.len);
    auto a = Exact(c.a, c.len), b = Exact(c.b, c.len);
    const int r = fn(a.data(), b.data(), static_cast<std::int16_t>(c.len));
    EXPECT_EQ(exact ? r : Sign(r), c.expected);
  }
}

const CompareCase kByteOrder[] = {
    {"A", "a", 1, -1},       // upper case before lower case
    {"a", "A", 1, 1},
    {"\x80", "z", 1, 1},     // above 127 after every ASCII character
    {"z", "\xFF", 1, -1},
    {"abc", "abd", 3, -1},
    {"abd", "abc", 3, 1},
    {"abc", "abd", 2, 0},    // the difference lies beyond the length
    {"abc", "abc", 3, 0},
    {"x", "y", 0, 0},
    {"a\x01", "a\x00", 2, 1},
};

TEST(ByteOrderTest, TcompGivesMinusOneOrOneAtTheFirstDifference) {
  RunCompare(TCOMP, kByteOrder, std::size(kByteOrder), true);
}

TEST(ByteOrderTest, AlfcmpWithoutATableIsTheByteComparison) {
  ASSERT_EQ(TABLESORT, 0);
  RunCompare(ALFCMP, kByteOrder, std::size(kByteOrder), false);
}

TEST(ByteOrderTest, ClassesAndCaseFormsAreAsciiOnly) {
  static const struct {
    int c, upper, lower, alpha, digit;
  } cases[] = {
      {'a', 'A', 'a', 1, 0},   {'z', 'Z', 'z', 1, 0},   {'A', 'A', 'a', 1, 0},
      {'Z', 'Z', 'z', 1, 0},   {'@', '@', '@', 0, 0},   {'[', '[', '[', 0, 0},
      {'`', '`', '`', 0, 0},   {'{', '{', '{', 0, 0},   {'0', '0', '0', 0, 1},
      {'9', '9', '9', 0, 1},   {'/', '/', '/', 0, 0},   {':', ':', ':', 0, 0},
      {0, 0, 0, 0, 0},         {0x80, 0x80, 0x80, 0, 0}, {0xC4, 0xC4, 0xC4, 0, 0},
      {0xE6, 0xE6, 0xE6, 0, 0}, {0xFF, 0xFF, 0xFF, 0, 0}, {-26, -26, -26, 0, 0},
      {256, 256, 256, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.c);
    const auto ch = static_cast<std::int16_t>(c.c);
    EXPECT_EQ(TOUPPER1(ch), c.upper);
    EXPECT_EQ(TOLOWER1(ch), c.lower);
    EXPECT_EQ(ISALPHA1(ch), c.alpha);
    EXPECT_EQ(ISDIGIT1(ch), c.digit);
  }
}

TEST(ByteOrderTest, CapequalIgnoresAsciiCaseOnly) {
  static const struct {
    const char *a, *b;
    int equal;
  } cases[] = {
      {"c:\\DATA\\Cust.db", "C:\\data\\CUST.DB", 1},
      {"abc", "abd", 0},
      {"abc", "ab", 0},
      {"ab", "abc", 0},
      {"", "", 1},
      {"@", "`", 0},          // 0x40 and 0x60 differ by the case bit but are not letters
      {"[", "{", 0},
      {"\xE6", "\xC6", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
    EXPECT_EQ(CAPEQUAL(c.a, c.b), c.equal);
  }
}

using TableOrderTest = SortOrderTest;

TEST_F(TableOrderTest, AlfcmpOrdersByClassThenByTheFirstDifferingWeight) {
  static const CompareCase cases[] = {
      {"a", "B", 1, -1},            // class before byte value
      {"B", "a", 1, 1},
      {"ab", "ab", 2, 0},
      {"Ab", "aB", 2, -1},          // same classes: the first letters decide
      {"aB", "Ab", 2, 1},
      {"AB", "ab", 2, -1},
      {"aB", "Ac", 2, -1},          // a later class difference overrides the tie-break
      {"aX", "aY", 1, 0},           // nothing beyond the length counts
      {"a", "ab", 2, -1},           // a string's NUL is its end: class 0
      {"a ", "a", 2, 1},            // a blank is above the end
      {"1", "a", 1, -1},
      {"x", "y", 0, 0},
  };
  RunCompare(ALFCMP, cases, std::size(cases), false);
}

TEST_F(TableOrderTest, AlfcmpWeightDifferenceIsTheResult) {
  auto a = Exact("Ab", 2), b = Exact("aB", 2);
  EXPECT_EQ(ALFCMP(a.data(), b.data(), 2), -1);  // weight of A (50) minus a (51)
  auto c = Exact("b", 1), d = Exact("A", 1);
  EXPECT_EQ(ALFCMP(c.data(), d.data(), 1), 53 - 50);
}

TEST_F(TableOrderTest, AlfcmpExpansionComparesAsTheTwoLettersThenSortsAfterThem) {
  static const CompareCase cases[] = {
      {"\xE6" "b", "aeb", 3, 1},          // equal in class, the tie-break separates them
      {"aeb", "\xE6" "b", 3, -1},
      {"\xE6" "b", "adb", 3, 1},          // the expansion's e meets the d
      {"\xE6" "b", "afb", 3, -1},
      {"\xE6" "b", "aec", 3, -1},         // after the expansion the string reads on
      {"\xE6\xE6", "\xE6\xE6", 2, 0},
      {"\xE6", "\xC6", 1, 1},             // both expand: the expansions' weights decide
      {"\xC6", "\xE6", 1, -1},
      {"a\xE6", "aa", 2, 1},              // an expansion uses no count: the e still counts
      {"A\xE6", "aae", 3, -1},           // an earlier weight difference stands
  };
  RunCompare(ALFCMP, cases, std::size(cases), false);
}

TEST_F(TableOrderTest, AlfcmpLeavesTwoExpansionsToTheirWeights) {
  // E now weighs more than e, against their byte order: when both characters
  // expand, the expansions' weights decide, not their byte values.
  block['E'] = 60;
  auto a = Exact("\xE6", 1), b = Exact("\xC6", 1);
  EXPECT_LT(ALFCMP(a.data(), b.data(), 1), 0);
  EXPECT_GT(ALFCMP(b.data(), a.data(), 1), 0);
}

TEST_F(TableOrderTest, AlfcmpEndsOnMalformedTables) {
  // An expansion cycle x -> y -> x, and the end character 0 given a class.
  block[256 + 2 * 'x' + 1] = 'y';
  block[256 + 2 * 'y' + 1] = 'x';
  block[256] = 5;
  static const CompareCase cases[] = {
      {"x", "x", 1, 0},
      {"xa", "xb", 2, -1},
      {"ab", "ab", 2, 0},
      {"a", "a", 2, 0},
  };
  RunCompare(ALFCMP, cases, std::size(cases), false);
}

TEST_F(TableOrderTest, ClassesAndCaseFormsFollowTheTable) {
  static const struct {
    int c, upper, lower, alpha, digit;
  } cases[] = {
      {kLigLower, kLigUpper, kLigLower, 1, 0},
      {kLigUpper, kLigUpper, kLigLower, 1, 0},
      {'q', 'Q', 'q', 1, 0},
      {' ', ' ', ' ', 0, 0},       // no case forms: unchanged
      {'5', '5', '5', 0, 1},
      {0xC4, 0xC4, 0xC4, 0, 0},
      {-26, -26, -26, 0, 0},       // outside 0 to 255: never looked up
      {300, 300, 300, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.c);
    const auto ch = static_cast<std::int16_t>(c.c);
    EXPECT_EQ(TOUPPER1(ch), c.upper);
    EXPECT_EQ(TOLOWER1(ch), c.lower);
    EXPECT_EQ(ISALPHA1(ch), c.alpha);
    EXPECT_EQ(ISDIGIT1(ch), c.digit);
  }
  block[1024 + '7'] = '7';  // a table that calls 7 a letter leaves it a digit
  EXPECT_EQ(ISALPHA1('7'), 1);
  EXPECT_EQ(ISDIGIT1('7'), 1);
  EXPECT_EQ(CAPEQUAL("\xE6", "\xC6"), 0);  // names compare by ASCII case whatever the order
}

}  // namespace
