// Field values as export text. The number path avoids printf: std::from_chars
// and std::to_chars give the same bytes (both are exact), and stored text
// that already has the field's decimals is copied through without any
// conversion when a double holds it exactly enough.
#include "basetext/fieldformat.h"

#include <bit>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// Non-zero when some byte of w is zero.
std::uint64_t HasZeroByte(std::uint64_t w) { return (w - kOnes) & ~w & kHighs; }

// The high bit of every byte of w that is not zero.
std::uint64_t NonZeroBytes(std::uint64_t w) {
  constexpr std::uint64_t kLows = 0x7f7f7f7f7f7f7f7full;
  return (((w & kLows) + kLows) | w) & kHighs;
}

// Values are short: a library memcpy of a variable length costs more than
// the copy, so copy in overlapping 8-byte words.
void CopyShort(char* dst, const char* src, std::size_t n) {
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 <= n; i += 8) std::memcpy(dst + i, src + i, 8);
    std::memcpy(dst + n - 8, src + n - 8, 8);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
}

// True when all eight bytes of w are decimal digits: each byte's high half
// is 3, and adding 6 does not carry out of its low half.
bool AllDigits(std::uint64_t w) {
  constexpr std::uint64_t kHighHalves = 0xF0F0F0F0F0F0F0F0ull;
  constexpr std::uint64_t kThrees = 0x3030303030303030ull;
  return (w & kHighHalves) == kThrees && ((w + 0x0606060606060606ull) & kHighHalves) == kThrees;
}

// The first byte at or after p that is not white space. Numbers stand
// right-aligned behind blanks, which are skipped a word at a time.
const char* SkipSpace(const char* p, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      std::uint64_t other = NonZeroBytes(w ^ (kOnes * ' '));
      if (other != 0) {
        p += std::countr_zero(other) / 8;
        break;
      }
      p += 8;
    }
  }
  while (p < end && IsSpace(*p)) ++p;
  return p;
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
  p = SkipSpace(p, end);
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
  p = SkipSpace(p, end);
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
  CopyShort(o, intBegin, len);
  return static_cast<std::size_t>(o - out) + len;
}

}  // namespace

// A NUL inside the stored bytes ends a number or a date early; it never
// fits the forms read, so the scans below stop at it by themselves.
std::size_t FormatNumberGeneral(const char* stored, std::size_t size, unsigned dp, char* out) {
  const char* end = stored + size;
  NumberText n = ScanNumber(stored, end);
  double v = n.any ? ParseMagnitude(n) : 0.0;
  if (n.any && n.negative) v = -v;
  return PrintFixed(v, dp, out);
}

std::size_t FormatNumber(const char* stored, std::size_t size, unsigned dp, char* out) {
  const char* end = stored + size;
  std::size_t len = CopyIfAlreadyFixed(stored, end, dp, out);
  return len != 0 ? len : FormatNumberGeneral(stored, size, dp, out);
}

std::size_t FormatDate(const char* stored, std::size_t size, char* out) {
  // A dBase date is eight digits; when they have no leading zero they are
  // their own text.
  if (size == 8) {
    std::uint64_t w;
    std::memcpy(&w, stored, 8);
    if (AllDigits(w) && stored[0] != '0') {
      std::memcpy(out, stored, 8);
      return 8;
    }
  }
  const char* end = stored + size;
  const char* p = SkipSpace(stored, end);
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  while (end - p > 1 && *p == '0' && IsDigit(p[1])) ++p;
  const char* digits = p;
  while (p < end && IsDigit(*p)) ++p;
  std::size_t n = static_cast<std::size_t>(p - digits);
  // Up to 18 digits the value prints as its own digits.
  if (n <= 18) {
    if (n == 0 || (n == 1 && *digits == '0')) negative = false;
    char* o = out;
    if (negative) *o++ = '-';
    if (n == 0) *o++ = '0';
    CopyShort(o, digits, n);
    return static_cast<std::size_t>(o - out) + n;
  }
  // Beyond that the value saturates as C's strtol does.
  std::int64_t v = 0;
  for (const char* q = digits; q < p; ++q) {
    int d = *q - '0';
    if (negative) {
      v = v < (INT64_MIN + d) / 10 ? INT64_MIN : v * 10 - d;
    } else {
      v = v > (INT64_MAX - d) / 10 ? INT64_MAX : v * 10 + d;
    }
  }
  auto r = std::to_chars(out, out + kMaxValueText, v);
  return static_cast<std::size_t>(r.ptr - out);
}

namespace {

// How many leading bytes of the word (in memory order) reach up to its
// last byte that is not a blank, given `kept`, the high bits of its
// non-blank bytes (not zero). Bit 0 is never one of those bits: or-ing it
// in spares the count a test for zero.
std::size_t UpToLastNonBlank(std::uint64_t kept) {
  if constexpr (std::endian::native == std::endian::little) return 8 - std::countl_zero(kept | 1) / 8;
  return 8 - std::countr_zero(kept) / 8;
}

// True when the word holds a NUL, where the text ends.
bool NeedsCare(std::uint64_t w) { return HasZeroByte(w) != 0; }

// Copies the word at offset i with its double quotes turned into
// apostrophes, and moves `keep` past its last non-blank.
void CopyWord(std::uint64_t w, std::size_t i, char* o, std::size_t& keep) {
  std::uint64_t quotes = ~NonZeroBytes(w ^ (kOnes * '"')) & kHighs;
  w ^= ((quotes >> 7) * 0xFF) & (kOnes * ('"' ^ '\''));
  std::memcpy(o + i, &w, 8);
  std::uint64_t kept = NonZeroBytes(w ^ (kOnes * ' '));
  std::size_t k = UpToLastNonBlank(kept);
  keep = kept != 0 ? i + k : keep;
}

}  // namespace

#if defined(__SSE2__)
namespace {

// The 16-byte piece at offset i, unless it holds a NUL: copied with its
// double quotes turned into apostrophes, and `keep` moved past its last
// non-blank. False when it holds a NUL.
bool CopyPiece(const char* stored, std::size_t i, char* o, std::size_t& keep) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stored + i));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0) return false;
  __m128i quotes = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
  v = _mm_xor_si128(v, _mm_and_si128(quotes, _mm_set1_epi8('"' ^ '\'')));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), v);
  auto nonBlank = static_cast<std::uint32_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))) & 0xFFFF);
  // Or-ing in bit 0 never moves the highest set bit; it spares a test for zero.
  std::size_t upTo = 32 - static_cast<std::size_t>(std::countl_zero(nonBlank | 1u));
  keep = nonBlank != 0 ? i + upTo : keep;
  return true;
}

}  // namespace
#endif

// Sixteen bytes at a time (eight where the machine has no vector unit)
// while a piece holds no NUL; the last piece overlaps the one before. The trailing blanks are measured on the way, from the
// registers, so nothing just written is read back. Bytes that need care go
// one at a time. Trimming starts at the field's last stored byte and a NUL
// is no blank, so a value that holds a NUL keeps every byte before it.
std::size_t FormatText(const char* stored, std::size_t size, char* out) {
  char* o = out + 1;
  std::size_t i = 0;
  std::size_t keep = 0;  // the text's length without its trailing blanks
#if defined(__SSE2__)
  if (size >= 16) {
    while (i + 16 <= size && CopyPiece(stored, i, o, keep)) i += 16;
    if (i < size && i + 16 > size && CopyPiece(stored, size - 16, o, keep)) i = size;
  }
#endif
  std::uint64_t w;
  for (; i + 8 <= size; i += 8) {
    std::memcpy(&w, stored + i, 8);
    if (NeedsCare(w)) break;
    CopyWord(w, i, o, keep);
  }
  if (i < size && i >= 8 && i + 8 > size) {
    std::memcpy(&w, stored + size - 8, 8);
    if (!NeedsCare(w)) {
      CopyWord(w, size - 8, o, keep);
      i = size;
    }
  }
  for (; i < size; ++i) {
    char c = stored[i];
    if (c == '\0') {
      keep = i;
      break;
    }
    o[i] = c == '"' ? '\'' : c;
    if (c != ' ') keep = i + 1;
  }
  out[0] = '"';
  o[keep] = '"';
  return keep + 2;
}
