// Field values as export text. The number path avoids printf: std::from_chars
// and std::to_chars give the same bytes (both are exact). Before them, two
// exact paths print the common forms from their decimal text alone: the
// form dBase stores (tested on the whole field at once), and any other
// stored decimal of at most 15 significant digits, padded or rounded in
// decimal where the double would print the same digits.
#include "basetext/fieldformat.h"

#include <algorithm>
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

// The exact path keeps at most this many significant digits and reads
// exponents up to this size; anything else goes the general way.
constexpr int kMaxFastDigits = 24;
constexpr int kMaxFastExponent = 40;
// A double holds every decimal of up to 15 significant digits exactly
// enough to print it back.
constexpr int kMaxExactDigits = 15;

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

// The decimal value of a stored number: its significant digits without
// leading or trailing zeros, and where the point stands among them (the
// value is 0.d1d2... times 10 to the power `point`).
struct Decimal {
  char digits[kMaxFastDigits];
  int count = 0;
  int point = 0;
  bool negative = false;
};

// Reads stored text the way the general path does, into `d`. False when
// the text is not one of the forms the exact path takes: more significant
// digits than it keeps, or an exponent beyond a few decades.
bool ReadDecimal(const char* p, const char* end, Decimal& d) {
  p = SkipSpace(p, end);
  if (p < end && (*p == '+' || *p == '-')) d.negative = *p++ == '-';
  bool any = false;
  int point = 0;
  auto take = [&](char c) {
    if (d.count == 0 && c == '0') return true;  // a leading zero
    if (d.count == kMaxFastDigits) return false;
    d.digits[d.count++] = c;
    return true;
  };
  for (; p < end && IsDigit(*p); ++p, any = true) {
    if (!take(*p)) return false;
    point += d.count > 0;
  }
  if (p < end && *p == '.') {
    for (++p; p < end && IsDigit(*p); ++p, any = true) {
      if (!take(*p)) return false;
      point -= d.count == 0;
    }
  }
  if (any && p < end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool down = q < end && *q == '-';
    if (q < end && (*q == '+' || *q == '-')) ++q;
    int exp = 0;
    for (; q < end && IsDigit(*q); ++q) {
      if (exp > kMaxFastExponent) return false;
      exp = exp * 10 + (*q - '0');
    }
    if (exp > kMaxFastExponent) return false;
    point += down ? -exp : exp;
  }
  while (d.count > 0 && d.digits[d.count - 1] == '0') --d.count;
  if (!any) d.negative = false;  // no number: 0, and never -0
  d.point = d.count == 0 ? 1 : point;
  return true;
}

// The digit at decimal position k of d (0 the first digit of the integer
// part when point > 0); '0' outside its digits.
char DigitAt(const Decimal& d, int k) { return k >= 0 && k < d.count ? d.digits[k] : '0'; }

// "%.<dp>f" of the double nearest to d, or 0 when this path cannot tell it
// exactly. Such a double differs from d by at most |d| * 2^-53; it prints
// as d's own digits, padded with zeros, when |d| * 10^dp < 10^15, and as d
// rounded in decimal when the digits dropped are not exactly half a unit
// and all of d's digits number at most 15 (the dropped part is then at
// least 10^-15 * |d| away from half a unit, more than the double's error).
// Half-way cases are left to the general path, which rounds the double.
std::size_t ExactFixed(const Decimal& d, unsigned dp, char* out) {
  int intDigits = d.point > 0 ? d.point : 0;
  int kept = d.point + static_cast<int>(dp);  // digits before the first one dropped
  bool drops = d.count > kept;
  bool up = false;
  if (drops) {
    if (d.count > kMaxExactDigits) return 0;
    char first = DigitAt(d, kept);
    if (first == '5' && kept == d.count - 1) return 0;  // exactly half
    up = first >= '5';
  } else if (intDigits + static_cast<int>(dp) > kMaxExactDigits) {
    return 0;
  }
  char* o = out;
  if (d.negative) *o++ = '-';
  char* first = o;
  *o = '0';
  for (int k = 0; k < intDigits; ++k) o[k] = DigitAt(d, k);
  o += intDigits > 0 ? intDigits : 1;
  if (dp > 0) {
    *o++ = '.';
    for (int k = d.point; k < kept; ++k) *o++ = DigitAt(d, k);
  }
  if (up) {
    char* q = o - 1;
    for (; q >= first; --q) {
      if (*q == '.') continue;
      if (*q != '9') break;
      *q = '0';
    }
    if (q >= first) {
      ++*q;
    } else {  // 9.99 became 10.00
      std::memmove(first + 1, first, static_cast<std::size_t>(o - first));
      *first = '1';
      ++o;
    }
  }
  return static_cast<std::size_t>(o - out);
}

#if defined(__SSE2__)
// The field's bytes, at most 16, as the low bytes of a vector (zeros
// above), from loads that stay inside the field. Built in registers: a
// vector loaded from pieces just stored would wait for the stores.
__m128i LoadField(const char* p, std::size_t size) {
  std::uint64_t lo = 0;
  std::uint64_t hi = 0;
  if (size >= 8) {
    std::memcpy(&lo, p, 8);
    if (size > 8) {
      std::memcpy(&hi, p + size - 8, 8);
      hi >>= 8 * (16 - size);
    }
  } else if (size >= 4) {
    std::uint32_t a;
    std::uint32_t b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + size - 4, 4);
    lo = a | (std::uint64_t{b} << (8 * (size - 4)));
  } else {
    for (std::size_t i = 0; i < size; ++i) lo |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  }
  return _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
}

// The form dBase itself stores, in a field of at most 16 bytes: blanks, an
// optional minus, integer digits, and a point followed by at most `dp`
// digits (or no point), nothing else up to the field's end. Printed as its
// own digits, leading zeros dropped, padded with zeros to `dp` decimals,
// when they stay within 15 significant digits (see ExactFixed). Tested
// on character masks of the whole field at once, with no loop over its
// bytes. 0 for any other text.
std::size_t PlainFixed(const char* stored, std::size_t size, unsigned dp, char* out) {
  if (size == 0 || size > 16 || dp > static_cast<unsigned>(kMaxExactDigits)) return 0;
  __m128i v = LoadField(stored, size);
  auto mask = [&](char c) { return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c)))); };
  // Digits: bytes from '0' to '9', as signed bytes.
  __m128i lo = _mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1));
  __m128i hi = _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1));
  auto digits = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(lo, hi)));
  unsigned field = (1u << size) - 1;
  unsigned blanks = mask(' ') & field;
  unsigned lead = static_cast<unsigned>(std::countr_one(blanks));  // leading blanks
  unsigned minus = mask('-') & field;
  unsigned point = mask('.') & field;
  bool negative = minus != 0;
  unsigned first = lead + (negative ? 1u : 0u);  // first integer digit
  // Blanks only in front, at most one minus right after them, one point at most.
  if (blanks != (1u << lead) - 1 || (negative && minus != 1u << lead) || (point & (point - 1)) != 0) return 0;
  if ((digits & field) != (field & ~blanks & ~minus & ~point)) return 0;
  unsigned pointAt = point != 0 ? static_cast<unsigned>(std::countr_zero(point)) : static_cast<unsigned>(size);
  if (pointAt <= first) return 0;  // no integer digit
  unsigned decimals = point != 0 ? static_cast<unsigned>(size) - pointAt - 1 : 0;
  if (decimals > dp) return 0;
  // Leading zeros go, the last integer digit stays.
  unsigned zeros = mask('0') >> first;
  unsigned skip = std::min(static_cast<unsigned>(std::countr_one(zeros)), pointAt - first - 1);
  unsigned from = first + skip;
  unsigned intDigits = pointAt - from;
  bool zeroInt = intDigits == 1 && stored[from] == '0';
  if ((zeroInt ? 0 : intDigits) + dp > static_cast<unsigned>(kMaxExactDigits)) return 0;
  char* o = out;
  *o = '-';
  o += negative;
  // "5." with no decimals wanted prints without its point.
  std::size_t len = static_cast<std::size_t>(size) - from - (dp == 0 && point != 0 ? 1 : 0);
  CopyShort(o, stored + from, len);
  o += len;
  if (dp > decimals) {
    if (point == 0) *o++ = '.';
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_set1_epi8('0'));
    o += dp - decimals;
  }
  return static_cast<std::size_t>(o - out);
}
#else
std::size_t PlainFixed(const char*, std::size_t, unsigned, char*) { return 0; }
#endif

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
  std::size_t plain = PlainFixed(stored, size, dp, out);
  if (plain != 0) return plain;
  Decimal d;
  std::size_t len = ReadDecimal(stored, stored + size, d) ? ExactFixed(d, dp, out) : 0;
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

// True when the word holds a NUL, where the text ends, or a line feed,
// which the file holds as CR LF.
bool NeedsCare(std::uint64_t w) { return (HasZeroByte(w) | HasZeroByte(w ^ (kOnes * '\n'))) != 0; }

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

// The 16-byte piece at offset i, unless it holds a NUL or a line feed:
// copied with its double quotes turned into apostrophes, and `keep` moved
// past its last non-blank. False when it holds either.
bool CopyPiece(const char* stored, std::size_t i, char* o, std::size_t& keep) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stored + i));
  __m128i care = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
  if (_mm_movemask_epi8(care) != 0) return false;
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
// while a piece holds no NUL and no line feed; the last piece overlaps the one before. The trailing blanks are measured on the way, from the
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
  // Byte by byte from here: each line feed takes two bytes of output.
  char* q = o + i;
  for (; i < size; ++i) {
    char c = stored[i];
    if (c == '\0') {
      keep = static_cast<std::size_t>(q - o);
      break;
    }
    if (c == '\n') *q++ = '\r';
    *q++ = c == '"' ? '\'' : c;
    if (c != ' ') keep = static_cast<std::size_t>(q - o);
  }
  out[0] = '"';
  o[keep] = '"';
  return keep + 2;
}
