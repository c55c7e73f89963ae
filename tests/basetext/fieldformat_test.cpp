// Field values as export text, against what C's conversions give.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "basetext/fieldformat.h"

namespace {

using basetext::FormatDate;
using basetext::FormatNumber;
using basetext::FormatNumberGeneral;
using basetext::FormatNumberPadded;
using basetext::FormatText;
using basetext::FormatTextPadded;
using basetext::kMaxValueText;
using basetext::kReadSlack;

std::string Number(const std::string& stored, unsigned dp) {
  char out[kMaxValueText];
  return std::string(out, FormatNumber(stored.data(), stored.size(), dp, out));
}

std::string General(const std::string& stored, unsigned dp) {
  char out[kMaxValueText];
  return std::string(out, FormatNumberGeneral(stored.data(), stored.size(), dp, out));
}

// The field followed by kReadSlack bytes that belong to other fields, as
// in a record: every byte a value is read from, so that a padded path
// which let one of them in would print something else.
std::string Followed(const std::string& stored) {
  static std::mt19937 rng(77);
  static const char junk[] = {'0', '5', '9', '.', '-', '+', ' ', 'E', '"', '\n', '\0', 'x'};
  std::string s = stored;
  for (std::size_t i = 0; i < kReadSlack; ++i) s.push_back(junk[rng() % sizeof junk]);
  return s;
}

std::string PaddedNumber(const std::string& stored, unsigned dp) {
  std::string s = Followed(stored);
  char out[kMaxValueText];
  return std::string(out, FormatNumberPadded(s.data(), stored.size(), dp, out));
}

std::string PaddedText(const std::string& stored) {
  std::string s = Followed(stored);
  char out[kMaxValueText];
  return std::string(out, FormatTextPadded(s.data(), stored.size(), out));
}

// What strtod + printf make of the text up to its first NUL.
std::string Reference(const std::string& stored, unsigned dp) {
  std::string text = stored.substr(0, stored.find('\0'));
  double v = std::strtod(text.c_str(), nullptr);
  char buf[kMaxValueText];
  std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(dp), v);
  return buf;
}

std::string Date(const std::string& stored) {
  char out[kMaxValueText];
  return std::string(out, FormatDate(stored.data(), stored.size(), out));
}

std::string Text(const std::string& stored) {
  char out[kMaxValueText];
  return std::string(out, FormatText(stored.data(), stored.size(), out));
}

TEST(FormatNumber, StoredTextAsCPrintsIt) {
  static const struct {
    const char* stored;
    unsigned dp;
    const char* text;
    bool likeC = true;  // C's strtod reads the same (it also takes inf, nan, hex)
  } cases[] = {
      {"     12.50", 2, "12.50"},   {"    -12.50", 2, "-12.50"}, {"          ", 2, "0.00"},
      {"**********", 2, "0.00"},    {"       123", 0, "123"},    {"  12.345", 2, "12.35"},
      {"  12.3", 3, "12.300"},      {"   1.5e3", 1, "1500.0"},  {"  1.5e", 1, "1.5"},
      {"  +7", 2, "7.00"},          {"  -0.00", 2, "-0.00"},    {"   -", 2, "0.00"},
      {"  0012.50", 2, "12.50"},    {"  .25", 2, "0.25"},       {"  5.", 0, "5"},
      {"  12AB", 1, "12.0"},        {"  inf", 2, "0.00", false}, {"  0x10", 0, "0", false},
      {"  2.5", 0, "2"},            {"  3.5", 0, "4"},          {"  1e400", 2, "inf"},
      {" -1e400", 2, "-inf"},       {"  1e-400", 2, "0.00"},    {"\t 42", 0, "42"},
      {"9007199254740993", 0, "9007199254740992"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(Number(c.stored, c.dp), c.text);
    EXPECT_EQ(PaddedNumber(c.stored, c.dp), c.text);
    if (c.likeC) {
      EXPECT_EQ(Number(c.stored, c.dp), Reference(c.stored, c.dp));
    }
  }
  // A NUL inside the stored bytes ends the number.
  EXPECT_EQ(Number(std::string("  12\0" "99", 7), 1), "12.0");
}

TEST(FormatNumber, WideFieldsAndManyDecimals) {
  std::string digits(255, '9');
  EXPECT_EQ(Number(digits, 2), Reference(digits, 2));
  std::string fraction = "0." + std::string(200, '3');
  EXPECT_EQ(Number(fraction, 200), Reference(fraction, 200));
  EXPECT_EQ(Number("1e308", 255), Reference("1e308", 255));
}

// The copy-through path must give what the general path gives, also where
// the digits are more than a double holds exactly.
TEST(FormatNumber, FastPathAgreesWithGeneralPath) {
  std::mt19937_64 rng(20261220);
  for (int i = 0; i < 200000; ++i) {
    unsigned dp = static_cast<unsigned>(rng() % 8);
    int intDigits = static_cast<int>(rng() % 18) + 1;
    std::string s;
    s.append(rng() % 3, ' ');
    if (rng() % 4 == 0) s.push_back(rng() % 2 ? '-' : '+');
    for (int d = 0; d < intDigits; ++d) s.push_back(static_cast<char>('0' + (d == 0 && rng() % 3 ? 0 : rng() % 10)));
    if (dp > 0) {
      s.push_back('.');
      for (unsigned d = 0; d < dp; ++d) s.push_back(static_cast<char>('0' + rng() % 10));
    }
    ASSERT_EQ(Number(s, dp), General(s, dp)) << s << " dp " << dp;
    ASSERT_EQ(PaddedNumber(s, dp), General(s, dp)) << s << " dp " << dp;
    ASSERT_EQ(General(s, dp), Reference(s, dp)) << s << " dp " << dp;
  }
}

// Stored text with fewer decimals than the field's, with more, integers and
// exponents: the exact path (padding, or rounding the decimal text) must
// print what parsing and printing the double prints. Half-way cases and
// more than 15 significant digits are among them; those go the general way.
TEST(FormatNumber, ExactPathAgreesWithGeneralPathOnEveryForm) {
  std::mt19937_64 rng(1312);
  auto digits = [&](std::string& s, int n) {
    for (int d = 0; d < n; ++d) s.push_back(static_cast<char>('0' + rng() % 10));
  };
  for (int i = 0; i < 400000; ++i) {
    unsigned dp = static_cast<unsigned>(rng() % 7);
    std::string s(rng() % 3, ' ');
    if (rng() % 3 == 0) s.push_back(rng() % 2 ? '-' : '+');
    if (rng() % 5 == 0) s.append(rng() % 3, '0');
    digits(s, static_cast<int>(rng() % 12));
    if (rng() % 4 != 0) {
      s.push_back('.');
      int decimals = static_cast<int>(rng() % 9);
      digits(s, decimals);
      // Often a dropped part of exactly one half: 5, 50, 500 ...
      if (rng() % 4 == 0 && decimals > 0) {
        s.back() = '5';
        s.append(rng() % 3, '0');
      }
    }
    if (rng() % 6 == 0) {
      s.push_back(rng() % 2 ? 'e' : 'E');
      if (rng() % 2) s.push_back(rng() % 2 ? '-' : '+');
      s += std::to_string(rng() % 25);
    }
    ASSERT_EQ(Number(s, dp), General(s, dp)) << "'" << s << "' dp " << dp;
    ASSERT_EQ(PaddedNumber(s, dp), General(s, dp)) << "'" << s << "' dp " << dp;
  }
}

// Numbers laid out as a field holds them, right-aligned behind blanks in
// every width up to 16: as many decimals as the field's, fewer, more (runs
// of nines that carry, dropped parts of exactly one half, leading zeros),
// against parsing and printing the double.
TEST(FormatNumber, FieldLayoutsAgreeWithGeneralPath) {
  std::mt19937_64 rng(4711);
  for (int i = 0; i < 400000; ++i) {
    std::size_t size = 1 + rng() % 16;
    unsigned dp = static_cast<unsigned>(rng() % 7);
    std::string body;
    if (rng() % 4 == 0) body.push_back('-');
    if (rng() % 8 == 0) body.append(1 + rng() % 2, '0');
    std::size_t intDigits = rng() % 8 == 0 ? 0 : 1 + rng() % 9;
    char run = rng() % 3 == 0 ? '9' : 0;  // nines, so that rounding up carries
    for (std::size_t d = 0; d < intDigits; ++d) body.push_back(run ? run : static_cast<char>('0' + rng() % 10));
    int decimals = static_cast<int>(rng() % 3 == 0 ? dp : rng() % 9);
    if (decimals > 0 || rng() % 8 == 0) body.push_back('.');
    for (int d = 0; d < decimals; ++d) body.push_back(run ? run : static_cast<char>('0' + rng() % 10));
    if (decimals > static_cast<int>(dp) && rng() % 4 == 0) {
      body[body.size() - static_cast<std::size_t>(decimals) + dp] = '5';  // exactly one half dropped
      for (std::size_t k = body.size() - static_cast<std::size_t>(decimals) + dp + 1; k < body.size(); ++k) body[k] = '0';
    }
    if (body.size() > size) continue;
    std::string stored = std::string(size - body.size(), ' ') + body;
    ASSERT_EQ(Number(stored, dp), General(stored, dp)) << "'" << stored << "' dp " << dp;
    ASSERT_EQ(PaddedNumber(stored, dp), General(stored, dp)) << "'" << stored << "' dp " << dp;
  }
}

TEST(FormatNumber, RoundsTheStoredDecimalsAsTheDoubleRounds) {
  static const struct {
    const char* stored;
    unsigned dp;
    const char* text;
  } cases[] = {
      {"0.125", 2, "0.12"},        {"0.375", 2, "0.38"},      {"2.675", 2, "2.67"},
      {"1.005", 2, "1.00"},        {"1.0051", 2, "1.01"},     {"9.996", 2, "10.00"},
      {"-9.996", 2, "-10.00"},     {"-0.001", 2, "-0.00"},    {"999.5", 0, "1000"},
      {"0.5", 0, "0"},             {"1.5", 0, "2"},           {"12.3456", 1, "12.3"},
      {"1.25E2", 0, "125"},        {"1.255E1", 2, "12.55"},   {"12500E-3", 2, "12.50"},
      {"5E-3", 2, "0.01"},         {"4.9E-3", 2, "0.00"},     {"-.5", 1, "-0.5"},
      {"123456789012345", 0, "123456789012345"},             {"1234567890123.45", 3, "1234567890123.450"},
      {"0.1234567890123456", 3, "0.123"},                    {"1.0000000000000000000000001", 2, "1.00"},
      // Halves without decimals go to the even neighbour.
      {"    12.50", 0, "12"},      {"  13.500", 0, "14"},     {"   -3.5", 0, "-4"},
      {"   -0.5", 0, "-0"},        {"2.5E0", 0, "2"},         {"45E-1", 0, "4"},
      {"999999999999998.5", 0, "999999999999998"},          {"99999999999999.5", 0, "100000000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(Number(c.stored, c.dp), c.text);
    EXPECT_EQ(Number(c.stored, c.dp), Reference(c.stored, c.dp));
  }
}

// Any mix of the characters a number is read from, in any order: what is
// read and where reading stops must be what C's strtod makes of it (no
// x, i or n: C also reads hex, inf and nan, which are no numbers here).
TEST(FormatNumber, AnyNumberLikeTextAsStrtodReadsIt) {
  std::mt19937_64 rng(1504);
  const char alphabet[] = {'0', '1', '5', '9', '.', '.', '-', '+', 'e', 'E', ' ', ' ', '\t', '\0', 'z'};
  for (int i = 0; i < 200000; ++i) {
    unsigned dp = static_cast<unsigned>(rng() % 12);
    std::string s(rng() % 24, ' ');
    for (char& c : s) c = alphabet[rng() % sizeof alphabet];
    ASSERT_EQ(Number(s, dp), Reference(s, dp)) << "'" << s << "' dp " << dp;
    ASSERT_EQ(PaddedNumber(s, dp), Reference(s, dp)) << "'" << s << "' dp " << dp;
  }
}

TEST(FormatDate, StoredDigitsAsAnInteger) {
  static const struct {
    std::string stored;
    const char* text;
  } cases[] = {
      {"19920315", "19920315"}, {"        ", "0"},     {"  1234AB", "1234"},
      {"-0000012", "-12"},      {"+1992031", "1992031"}, {std::string("1992\0" "315", 8), "1992"},
      {std::string(30, '9'), "9223372036854775807"}, {"-" + std::string(30, '9'), "-9223372036854775808"},
      {"09920315", "9920315"},  {"00000000", "0"},       {"1992031:", "1992031"},
      {"1992/315", "1992"},     {"19920315", "19920315"}, {"99999999", "99999999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(Date(c.stored), c.text);
  }
}

// The eight-digit shortcut and the general path against C's strtol.
TEST(FormatDate, AgreesWithStrtol) {
  std::mt19937 rng(1992);
  const char alphabet[] = "0123456789   -+/:";
  for (int i = 0; i < 100000; ++i) {
    std::size_t size = i % 3 ? 8 : rng() % 24;
    std::string stored(size, ' ');
    for (char& c : stored) c = alphabet[rng() % (i % 2 ? 10 : sizeof alphabet - 1)];
    std::string expected = std::to_string(std::strtol(stored.c_str(), nullptr, 10));
    ASSERT_EQ(Date(stored), expected) << "'" << stored << "'";
  }
}

TEST(FormatText, TrimsQuotesAndKeepsLeadingBlanks) {
  static const struct {
    std::string stored;
    const char* text;
  } cases[] = {
      {"AB\"C  ", "\"AB'C\""},
      {"      ", "\"\""},
      {"", "\"\""},
      {"  lead", "\"  lead\""},
      {"a,b   ", "\"a,b\""},
      {"T", "\"T\""},
      {"    17", "\"    17\""},
      {std::string("ab\0cd  ", 7), "\"ab\""},
      {"x\ny ", "\"x\r\ny\""},  // a line feed stands in the file as CR LF
      {"\n\n                  \n", "\"\r\n\r\n                  \r\n\""},
      {"Customer '1' Ltd              ", "\"Customer '1' Ltd\""},
      {"12345678        ", "\"12345678\""},
      {"1234567 x       ", "\"1234567 x\""},
      {std::string(30, ' '), "\"\""},
      {"  twelve chars  \"quoted\"     ", "\"  twelve chars  'quoted'\""},
      {std::string("nine byte\0 after nul", 21), "\"nine byte\""},
      // Trimming starts at the last stored byte, and a NUL is no blank: the
      // blanks before a NUL stay.
      {std::string("AB  \0  ", 7), "\"AB  \""},
      {std::string("A \0B ", 5), "\"A \""},
      {std::string("   \0", 4), "\"   \""},
      {std::string("\0   ", 4), "\"\""},
      {std::string("x                      \0", 24), "\"x                      \""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(Text(c.stored), c.text);
    EXPECT_EQ(PaddedText(c.stored), c.text);
  }
}

// The word and vector paths against the plain rule, on values made of the
// bytes that matter, at every width a field can have.
TEST(FormatText, AgreesWithThePlainRuleAtEveryWidth) {
  auto plain = [](const std::string& stored) {
    // From the last stored byte back over blanks; a NUL is no blank and
    // then ends the text.
    std::string text = stored;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    text = text.substr(0, text.find('\0'));
    std::string file;  // a line feed stands in the file as CR LF
    for (char c : text) {
      if (c == '\n') file.push_back('\r');
      file.push_back(c == '"' ? '\'' : c);
    }
    return "\"" + file + "\"";
  };
  std::mt19937 rng(61);
  const char alphabet[] = {'a', ' ', ' ', ' ', '"', '\0', 'z', '\n'};
  for (int round = 0; round < 40; ++round) {
    for (std::size_t size = 0; size <= 255; ++size) {
      std::string stored(size, ' ');
      int kinds = round % 4;  // some rounds without quotes or NULs, so the fast paths run whole
      for (char& c : stored) c = alphabet[rng() % (kinds == 0 ? 4 : 8)];
      if (round % 2 && size > 0) stored.replace(0, size / 2, size / 2, 'b');
      ASSERT_EQ(Text(stored), plain(stored)) << "size " << size << " round " << round;
      ASSERT_EQ(PaddedText(stored), plain(stored)) << "size " << size << " round " << round;
    }
  }
}

}  // namespace
