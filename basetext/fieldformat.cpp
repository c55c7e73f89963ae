// Field values as export text. The number path avoids printf: std::from_chars
// and std::to_chars give the same bytes (both are exact), and stored text
// that already has the field's decimals is copied through without any
// conversion when a double holds it exactly enough.
#include "basetext/fieldformat.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The stored bytes up to the first NUL.
std::size_t TextLength(const char* stored, std::size_t size) {
  const void* nul = std::memchr(stored, '\0', size);
  return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - stored) : size;
}

// Parsed form of a stored number: where its digits start and end, and its sign.
struct NumberText {
  const char* begin = nullptr;  // first digit or point
  const char* end = nullptr;    // one past the last character that fits
  bool negative = false;
  bool any = false;             // at least one mantissa digit
};

NumberText ScanNumber(const char* p, const char* end) {
  NumberText n;
  while (p < end && IsSpace(*p)) ++p;
  if (p < end && (*p == '+' || *p == '-')) n.negative = *p++ == '-';
  n.begin = p;
  while (p < end && IsDigit(*p)) ++p, n.any = true;
  if (p < end && *p == '.') {
    ++p;
    while (p < end && IsDigit(*p)) ++p, n.any = true;
  }
  if (n.any && p < end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q < end && (*q == '+' || *q == '-')) ++q;
    if (q < end && IsDigit(*q)) {
      while (q < end && IsDigit(*q)) ++q;
      p = q;
    }
  }
  n.end = p;
  return n;
}

double ParseMagnitude(const NumberText& n) {
  double v = 0.0;
  auto r = std::from_chars(n.begin, n.end, v, std::chars_format::general);
  if (r.ec == std::errc()) return v;
  // Overflow and underflow: strtod says what C gives (infinity, or the
  // nearest subnormal or zero).
  std::string copy(n.begin, n.end);
  return std::strtod(copy.c_str(), nullptr);
}

std::size_t PrintFixed(double v, unsigned dp, char* out) {
  auto r = std::to_chars(out, out + kMaxValueText, v, std::chars_format::fixed, static_cast<int>(dp));
  return static_cast<std::size_t>(r.ptr - out);
}

// Text of the form [blanks][sign]digits[.exactly dp digits] with at most 15
// significant digits prints as itself, leading zeros of the integer part
// and a plus sign dropped. 0 when the text is of another form.
std::size_t CopyIfAlreadyFixed(const char* p, const char* end, unsigned dp, char* out) {
  while (p < end && IsSpace(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  while (end - p > 1 && *p == '0' && IsDigit(p[1])) ++p;
  const char* intBegin = p;
  while (p < end && IsDigit(*p)) ++p;
  std::size_t intDigits = static_cast<std::size_t>(p - intBegin);
  if (intDigits == 0) return 0;
  if (dp > 0) {
    if (p == end || *p != '.') return 0;
    ++p;
    if (static_cast<std::size_t>(end - p) != dp) return 0;
    for (const char* q = p; q < end; ++q) {
      if (!IsDigit(*q)) return 0;
    }
  } else if (p != end) {
    return 0;
  }
  std::size_t significant = (intDigits == 1 && *intBegin == '0') ? dp : intDigits + dp;
  if (significant > 15) return 0;
  char* o = out;
  if (negative) *o++ = '-';
  std::size_t len = static_cast<std::size_t>(end - intBegin);
  std::memcpy(o, intBegin, len);
  return static_cast<std::size_t>(o - out) + len;
}

}  // namespace

std::size_t FormatNumberGeneral(const char* stored, std::size_t size, unsigned dp, char* out) {
  const char* end = stored + TextLength(stored, size);
  NumberText n = ScanNumber(stored, end);
  double v = n.any ? ParseMagnitude(n) : 0.0;
  if (n.any && n.negative) v = -v;
  return PrintFixed(v, dp, out);
}

std::size_t FormatNumber(const char* stored, std::size_t size, unsigned dp, char* out) {
  const char* end = stored + TextLength(stored, size);
  std::size_t len = CopyIfAlreadyFixed(stored, end, dp, out);
  return len != 0 ? len : FormatNumberGeneral(stored, size, dp, out);
}

std::size_t FormatDate(const char* stored, std::size_t size, char* out) {
  const char* p = stored;
  const char* end = stored + TextLength(stored, size);
  while (p < end && IsSpace(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  // Accumulate towards the sign's side so that LONG_MIN is reachable.
  std::int64_t v = 0;
  for (; p < end && IsDigit(*p); ++p) {
    int d = *p - '0';
    if (negative) {
      v = v < (INT64_MIN + d) / 10 ? INT64_MIN : v * 10 - d;
    } else {
      v = v > (INT64_MAX - d) / 10 ? INT64_MAX : v * 10 + d;
    }
  }
  auto r = std::to_chars(out, out + kMaxValueText, v);
  return static_cast<std::size_t>(r.ptr - out);
}

std::size_t FormatText(const char* stored, std::size_t size, char* out) {
  std::size_t len = TextLength(stored, size);
  while (len > 0 && stored[len - 1] == ' ') --len;
  char* o = out;
  *o++ = '"';
  for (std::size_t i = 0; i < len; ++i) {
    char c = stored[i];
    *o++ = c == '"' ? '\'' : c;
  }
  *o++ = '"';
  return static_cast<std::size_t>(o - out);
}
