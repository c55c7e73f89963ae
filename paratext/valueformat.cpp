// Exact "%lf", date and alpha texts for the export lines.
#include "paratext/valueformat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uint64_t kPow10[] = {1u,
                                    10u,
                                    100u,
                                    1000u,
                                    10000u,
                                    100000u,
                                    1000000u,
                                    10000000u,
                                    100000000u,
                                    1000000000u,
                                    10000000000u,
                                    100000000000u,
                                    1000000000000u,
                                    10000000000000u,
                                    100000000000000u,
                                    1000000000000000u,
                                    10000000000000000u,
                                    100000000000000000u,
                                    1000000000000000000u};

// Wide enough for a 53-bit mantissa times 10^6 (GCC and Clang).
__extension__ typedef unsigned __int128 Wide;

constexpr int kDecimals = 6;
constexpr int kSignificant = 18;
constexpr double kFixedLimit = 1e12;  // below it "%.6f" never reaches 18 digits
constexpr double kExactLimit = 1e18;  // below it the scaled value fits 64 bits
constexpr double kExponentLimit = 1e40;

std::size_t PutText(const char* text, char* out) {
  std::size_t n = std::strlen(text);
  std::memcpy(out, text, n);
  return n;
}

// The digits of v, most significant first.
std::size_t PutDigits(std::uint64_t v, char* out) {
  char tmp[20];
  std::size_t n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10u);
    v /= 10u;
  } while (v != 0);
  for (std::size_t i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
  return n;
}

// v as exactly `width` digits, with leading zeros.
void PutFixedDigits(std::uint64_t v, int width, char* out) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + v % 10u);
    v /= 10u;
  }
}

int DigitCount(std::uint64_t v) {
  int n = 1;
  while (n < 20 && v >= kPow10[n]) ++n;
  return n;
}

// a * 10^scale rounded to the nearest integer, ties to even, computed from
// the exact binary value of a (0 <= a < 1e18, a * 10^scale < 1e18 + 1).
std::uint64_t ScaledRounded(double a, int scale) {
  if (a == 0) return 0;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &a, sizeof bits);
  auto biased = static_cast<int>(bits >> 52);  // a is positive: no sign bit
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased != 0) mantissa |= std::uint64_t{1} << 52;
  int shift = (biased != 0 ? biased : 1) - 1075;  // a = mantissa * 2^shift
  Wide product = static_cast<Wide>(mantissa) * kPow10[scale];
  if (shift >= 0) return static_cast<std::uint64_t>(product << shift);
  int k = -shift;
  // product < 2^73: from 2^74 on the value is below one half.
  if (k >= 74) return 0;
  Wide one = 1;
  auto q = static_cast<std::uint64_t>(product >> k);
  Wide rest = product & ((one << k) - 1);
  Wide half = one << (k - 1);
  if (rest > half || (rest == half && (q & 1u) != 0)) ++q;
  return q;
}

// |value| below 1e18: rounded at the sixth decimal or the 18th digit,
// whichever comes first.
std::size_t PutExact(double a, char* out) {
  int scale = kDecimals;
  if (a >= kFixedLimit) scale = kSignificant - DigitCount(static_cast<std::uint64_t>(a));
  std::uint64_t n = ScaledRounded(a, scale);
  std::size_t len = PutDigits(n / kPow10[scale], out);
  out[len++] = '.';
  PutFixedDigits(n % kPow10[scale], scale, out + len);
  len += static_cast<std::size_t>(scale);
  for (int i = scale; i < kDecimals; ++i) out[len++] = '0';
  return len;
}

// 1e18 <= |value| < 1e40: an integer of 19 to 40 digits, of which the
// first 18 (rounded) are written and the rest as zeros.
std::size_t PutLarge(double a, char* out) {
  char sci[40];
  std::snprintf(sci, sizeof sci, "%.17e", a);  // d.ddddddddddddddddde+XX
  int exponent = std::atoi(std::strchr(sci, 'e') + 1);
  std::size_t len = 0;
  out[len++] = sci[0];
  std::memcpy(out + len, sci + 2, kSignificant - 1);
  len += kSignificant - 1;
  for (int i = kSignificant; i <= exponent; ++i) out[len++] = '0';
  out[len++] = '.';
  for (int i = 0; i < kDecimals; ++i) out[len++] = '0';
  return len;
}

}  // namespace

std::size_t FormatNumber(double value, char* out) {
  bool negative = std::signbit(value);
  if (std::isnan(value)) return PutText(negative ? "-NAN" : "NAN", out);
  if (std::isinf(value)) return PutText(negative ? "-INF" : "INF", out);
  double a = std::fabs(value);
  if (a >= kExponentLimit) {
    int n = std::snprintf(out, kMaxNumberText, "%e", value);
    return static_cast<std::size_t>(n);
  }
  std::size_t len = 0;
  if (negative) out[len++] = '-';
  return len + (a < kExactLimit ? PutExact(a, out + len) : PutLarge(a, out + len));
}

namespace {

// One "%02d".
std::size_t PutTwoDigits(std::int16_t v, char* out) {
  std::size_t len = 0;
  std::uint64_t magnitude = static_cast<std::uint64_t>(v < 0 ? -static_cast<int>(v) : v);
  if (v < 0) {
    out[len++] = '-';
  } else if (magnitude < 10) {
    out[len++] = '0';
  }
  return len + PutDigits(magnitude, out + len);
}

}  // namespace

std::size_t FormatDate(std::int16_t year, std::int16_t month, std::int16_t day, char* out) {
  std::size_t len = PutTwoDigits(year, out);
  len += PutTwoDigits(month, out + len);
  return len + PutTwoDigits(day, out + len);
}

std::size_t FormatAlpha(const char* value, std::size_t len, std::size_t width, char* out) {
  // The trim scans back from the last position of the field's width; a
  // shorter value ends at its NUL there, which is no blank, so only a value
  // that fills the width loses trailing blanks.
  if (len >= width) {
    while (len > 0 && value[len - 1] == ' ') --len;
  }
  out[0] = '"';
  for (std::size_t i = 0; i < len; ++i) out[i + 1] = value[i] == '"' ? '\'' : value[i];
  out[len + 1] = '"';
  return len + 2;
}
