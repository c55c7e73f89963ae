// The value texts of the export lines: numbers against C's own conversions
// over many generated values and the shortcuts against the general route,
// dates against "%02d%02d%02d", alpha trimming and quoting, also in one
// pass over the getter's buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "paratext/valueformat.h"

namespace {

using paratext::FormatAlpha;
using paratext::FormatAlphaText;
using paratext::FormatDate;
using paratext::FormatNumber;
using paratext::FormatNumberGeneral;
using paratext::kMaxNumberText;

// A fault in the number paths shows in thousands of generated values at
// once; the first few say what it is, and all of them make a log too long
// to read. The generated-value tests stop checking after these.
constexpr int kMismatchesShown = 5;

std::string Number(double v) {
  char out[kMaxNumberText];
  return {out, FormatNumber(v, out)};
}

// What the export must write, built from the C library's conversions: "%lf"
// where it stops within 18 digits, the 18 correctly rounded digits of
// "%.17e" placed in fixed notation with zeros after them, "%e" from 1e40.
std::string Expected(double v) {
  char buf[512];
  double a = std::fabs(v);
  if (a >= 1e40) {
    std::snprintf(buf, sizeof buf, "%e", v);
    return buf;
  }
  if (a < 1e12) {
    std::snprintf(buf, sizeof buf, "%lf", v);
    return buf;
  }
  std::snprintf(buf, sizeof buf, "%.17e", a);
  std::string digits = std::string(1, buf[0]) + std::string(buf + 2, 17);
  int intDigits = std::atoi(std::strchr(buf, 'e') + 1) + 1;
  std::string text = std::signbit(v) ? "-" : "";
  text += digits.substr(0, static_cast<std::size_t>(intDigits));
  if (intDigits > 18) text += std::string(static_cast<std::size_t>(intDigits - 18), '0');
  std::string decimals = intDigits < 18 ? digits.substr(static_cast<std::size_t>(intDigits)) : "";
  return text + "." + decimals + std::string(6 - decimals.size(), '0');
}

double FromBits(std::uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

TEST(FormatNumber, WorkedExamples) {
  static const struct {
    double value;
    const char* text;
  } cases[] = {
      {12.5, "12.500000"},
      {0, "0.000000"},
      {1250.5, "1250.500000"},
      {-3.25, "-3.250000"},
      {123456789012345.671875, "123456789012345.672000"},
      {1e12, "1000000000000.000000"},
      {1e17, "100000000000000000.000000"},
      {1e18, "1000000000000000000.000000"},
      {123456789012345678901.0, "123456789012345684000.000000"},  // stored as ...683968
      {1e39, "999999999999999940000000000000000000000.000000"},  // stored as ...939709...112
      {1e40, "1.000000e+40"},
      {-2.5e300, "-2.500000e+300"},
      // The tie at the 18th digit goes to the even digit.
      {1000000000000.015625, "1000000000000.015620"},
      {1000000000000.046875, "1000000000000.046880"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Number(c.value), c.text);
  }
}

TEST(FormatNumber, NotNumbersAndInfinities) {
  static const struct {
    std::uint64_t bits;
    const char* text;
  } cases[] = {
      {0xFFFFFFFFFFFFFFFFu, "-NAN"},  // the blank value
      {0x7FF8000000000000u, "NAN"},
      {0xFFF8000000000001u, "-NAN"},
      {0x7FF0000000000000u, "INF"},
      {0xFFF0000000000000u, "-INF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Number(FromBits(c.bits)), c.text);
  }
}

TEST(FormatNumber, MatchesTheCLibraryOnGeneratedValues) {
  std::mt19937_64 rng(20261220);
  int checked = 0;
  int mismatches = 0;
  auto check = [&](double v) {
    if (std::isnan(v) || std::isinf(v) || mismatches == kMismatchesShown) return;
    std::string got = Number(v);
    std::string want = Expected(v);
    EXPECT_EQ(got, want) << "bits " << std::hex << [&] {
      std::uint64_t b;
      std::memcpy(&b, &v, sizeof b);
      return b;
    }();
    if (got != want) {
      ++mismatches;
      return;
    }
    ++checked;
  };
  // Any bit pattern: mostly huge or tiny magnitudes.
  for (int i = 0; i < 100000; ++i) check(FromBits(rng()));
  // Every magnitude from 1e-8 to 1e45, with random mantissas.
  std::uniform_real_distribution<double> unit(1.0, 10.0);
  for (int e = -8; e <= 45; ++e) {
    for (int i = 0; i < 4000; ++i) {
      double v = unit(rng) * std::pow(10.0, e);
      check(v);
      check(-v);
    }
  }
  // Amounts with two decimals, as money fields hold them.
  std::uniform_int_distribution<std::int64_t> cents(-1000000000000000, 1000000000000000);
  for (int i = 0; i < 50000; ++i) check(static_cast<double>(cents(rng)) / 100.0);
  // Around each power of ten, a few steps either side (carries, digit counts).
  for (int e = 0; e <= 41; ++e) {
    double p = std::pow(10.0, e);
    double v = p;
    for (int s = 0; s < 40; ++s) v = std::nextafter(v, 0.0);
    for (int s = 0; s < 80; ++s) {
      check(v);
      v = std::nextafter(v, 1e308);
    }
  }
  // Dyadic fractions above 1e12, where the 18th digit meets exact ties.
  for (int i = 0; i < 20000; ++i) {
    double v = std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 14)) + 1e12;
    check(v);
  }
  // Subnormals and the smallest normals, whose mantissas have no hidden bit
  // or the lowest exponent; and whole numbers, as short fields give them.
  for (int i = 0; i < 2000; ++i) {
    check(FromBits(rng() & ((std::uint64_t{1} << 53) - 1)));
    check(-FromBits(rng() & ((std::uint64_t{1} << 53) - 1)));
  }
  for (int v = -40000; v <= 40000; ++v) check(static_cast<double>(v));
  EXPECT_GT(checked, 480000);
}

// The shortcuts below 10^12 (whole numbers, the scaled value in lanes of
// eight digits, the zero under 2^-21) against the general route and the C
// library, at their edges: every six-digit fraction behind two integer
// parts, integer parts at each digit count and at the 10^8 split, carries
// out of the decimals, ties at the seventh decimal, the zero cut-off and
// 10^12 itself. Bytes past the room a number may use stay untouched.
TEST(FormatNumber, ShortcutsAgreeWithTheGeneralRoute) {
  int checked = 0;
  int mismatches = 0;
  auto check = [&](double v) {
    for (double s : {v, -v}) {
      if (mismatches == kMismatchesShown) return;
      char fast[kMaxNumberText + 16];
      char general[kMaxNumberText];
      std::memset(fast, '#', sizeof fast);
      std::string got(fast, FormatNumber(s, fast));
      std::string slow(general, FormatNumberGeneral(s, general));
      std::string want = Expected(s);
      std::string past(fast + kMaxNumberText, 16);
      EXPECT_EQ(got, slow) << std::hexfloat << s;
      EXPECT_EQ(got, want) << std::hexfloat << s;
      EXPECT_EQ(past, std::string(16, '#')) << std::hexfloat << s;
      if (got != slow || got != want || past != std::string(16, '#')) {
        ++mismatches;
        continue;
      }
      ++checked;
    }
  };
  for (int f = 0; f < 1000000; ++f) {
    check(f / 1e6);
    check(12345678.0 + f / 1e6);
  }
  std::mt19937_64 rng(5);
  for (int digits = 1; digits <= 12; ++digits) {
    double p = std::pow(10.0, digits);
    for (double whole : {p / 10, p - 1, p / 3, p / 10 + 1}) {
      whole = std::floor(whole);
      for (double frac : {0.0, 0.5, 0.25, 0.9999995, 0.9999994999, 0.0000005, 0.0000015, 0.123456789}) check(whole + frac);
      double v = whole;
      for (int s = 0; s < 20; ++s) {
        check(v);
        v = std::nextafter(v, 0.0);
      }
    }
  }
  for (int i = 0; i < 20000; ++i) {
    check(static_cast<double>(rng() % 200000000u));                          // whole, either side of 10^8
    check(static_cast<double>(rng() % 1000000000000u) / 1e6);               // scaled value below 10^12
    check(std::ldexp(static_cast<double>(rng() % 1000000000u), -7));         // ties at the seventh decimal
    check(std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 80)));
  }
  for (double edge : {std::ldexp(1.0, -21), std::ldexp(1.0, -20), 4.9999999e-7, 5e-7, 5.0000001e-7, 9.9999995e-7,
                      std::ldexp(1.0, 39), 999999999999.9999, 1e12, 1e-320, 0.0}) {
    double v = edge;
    for (int s = 0; s < 8; ++s) v = std::nextafter(v, 0.0);
    for (int s = 0; s < 16; ++s) {
      check(v);
      v = std::nextafter(v, 1e308);
    }
  }
  EXPECT_GT(checked, 4000000);
}

TEST(FormatDate, MatchesPrintf) {
  char out[32];
  char want[64];
  for (int y : {1, 9, 10, 99, 100, 999, 1000, 1001, 1961, 1993, 9998, 9999, 10000, 32767, -1, -5, -10, -32768}) {
    std::vector<int> months = {-32768, 99, 100, 101, 32767};
    for (int m = -1; m <= 13; ++m) months.push_back(m);
    for (int m : months) {
      for (int d : {0, 1, 5, 9, 10, 22, 31, -3, 99, 100, 32767}) {
        std::snprintf(want, sizeof want, "%02d%02d%02d", y, m, d);
        std::size_t n = FormatDate(static_cast<std::int16_t>(y), static_cast<std::int16_t>(m),
                                   static_cast<std::int16_t>(d), out);
        ASSERT_EQ(std::string(out, n), want) << y << " " << m << " " << d;
      }
    }
  }
}

// Every year a date can decode to, beside months and days of one and two
// digits: the four-pair shortcut for four-digit years against "%02d".
TEST(FormatDate, EveryYearMatchesPrintf) {
  char out[32];
  char want[64];
  for (int y = -32768; y <= 32767; ++y) {
    for (auto [m, d] : {std::pair{7, 22}, std::pair{12, 1}, std::pair{0, 0}}) {
      std::snprintf(want, sizeof want, "%02d%02d%02d", y, m, d);
      std::size_t n = FormatDate(static_cast<std::int16_t>(y), static_cast<std::int16_t>(m),
                                 static_cast<std::int16_t>(d), out);
      ASSERT_EQ(std::string(out, n), want) << y;
    }
  }
}

TEST(FormatAlpha, TrimsOnlyAValueThatFillsItsWidth) {
  static const struct {
    std::string value;
    std::size_t width;
    std::string text;
  } cases[] = {
      {"AB   ", 5, "\"AB\""},          // fills the width: trailing blanks go
      {"AB   ", 10, "\"AB   \""},      // ended early by a NUL: kept whole
      {"", 10, "\"\""},                // blank
      {"     ", 5, "\"\""},            // all blanks
      {" A ", 3, "\" A\""},            // leading blanks stay
      {"A", 1, "\"A\""},
      {" ", 1, "\"\""},
      {"12\"Pipe", 7, "\"12'Pipe\""},   // double quote to apostrophe
      {"a,\"b\",c", 20, "\"a,'b',c\""},  // commas stay
      {"two\nlines ", 10, "\"two\r\nlines\""},  // a line feed stands in the file as CR LF
      {"\n\n", 2, "\"\r\n\r\n\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value + " in " + std::to_string(c.width));
    char out[600];
    std::size_t n = FormatAlpha(c.value.data(), c.value.size(), c.width, out);
    EXPECT_EQ(std::string(out, n), c.text);
  }
}

// The vector steps against the plain rule, at every length a value can
// have, with and without quotes and line feeds, filling its width or not.
TEST(FormatAlpha, AgreesWithThePlainRuleAtEveryLength) {
  auto plain = [](std::string v, std::size_t width) {
    if (v.size() >= width) {
      while (!v.empty() && v.back() == ' ') v.pop_back();
    }
    std::string file;
    for (char c : v) {
      if (c == '\n') file += '\r';
      file += c == '"' ? '\'' : c;
    }
    return "\"" + file + "\"";
  };
  std::mt19937 rng(77);
  const char alphabet[] = {'a', 'b', ' ', ' ', '"', '\n'};
  for (int round = 0; round < 30; ++round) {
    for (std::size_t len = 0; len <= 255; ++len) {
      std::string v(len, ' ');
      for (char& c : v) c = alphabet[rng() % (round % 3 == 0 ? 3 : round % 3 == 1 ? 5 : 6)];
      std::size_t width = round % 2 ? len : len + 1 + rng() % 5;
      std::vector<char> out(2 * len + 2);
      std::size_t n = FormatAlpha(v.data(), v.size(), width, out.data());
      ASSERT_EQ(std::string(out.data(), n), plain(v, width)) << "length " << len << " round " << round;
    }
  }
}

// The one-pass form on the getter's buffer against FormatAlpha of the text
// up to the NUL: buffers of every size a step meets (none, below, at and
// past sixteen bytes), values of every length in them, line feeds and
// quotes before and after the NUL (after it they must not count), widths
// around the length, a buffer with no NUL at all. The buffer is allocated
// to its exact size, so a read past it is caught; the output is guarded
// past the room it may use.
TEST(FormatAlpha, OnePassOnTheBufferAgreesWithThePlainForm) {
  std::mt19937 rng(13);
  const char alphabet[] = {'a', ' ', '"', 'z', '\n'};
  int checked = 0;
  for (std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17},
                           std::size_t{31}, std::size_t{32}, std::size_t{47}, std::size_t{255}, std::size_t{512}}) {
    for (std::size_t len = 0; len <= room && len <= 300; ++len) {
      for (int round = 0; round < 6; ++round) {
        std::vector<char> buf(room);
        // Rounds 0-1 without line feeds in the value, 2-3 with; every round
        // leaves line feeds and quotes in the bytes after the NUL.
        for (char& c : buf) c = alphabet[rng() % 5];
        for (std::size_t i = 0; i < len; ++i) buf[i] = alphabet[rng() % (round < 2 ? 4 : 5)];
        if (round % 2 == 0 && len > 0) std::fill(buf.begin() + static_cast<std::ptrdiff_t>(len / 2), buf.begin() + static_cast<std::ptrdiff_t>(len), ' ');
        if (len < room) buf[len] = '\0';
        std::size_t width = len + rng() % 3 - (len > 0 && round % 3 == 0 ? 1 : 0);
        std::vector<char> out(2 * room + 2 + 32, '#');
        std::size_t n = FormatAlphaText(buf.data(), room, width, out.data());
        std::vector<char> plain(2 * len + 2);
        std::size_t m = FormatAlpha(buf.data(), len, width, plain.data());
        ASSERT_EQ(std::string(out.data(), n), std::string(plain.data(), m)) << "room " << room << " length " << len << " round " << round;
        ASSERT_EQ(std::string(out.end() - 32, out.end()), std::string(32, '#')) << "room " << room << " length " << len;
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 4344);
}

}  // namespace
