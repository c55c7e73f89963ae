// Field values as export text.
//
// A number takes one of two routes. The common case, inline in the export
// loop, is the form dBase itself writes (StoredForm), which prints as its
// own bytes. Everything else takes the general route, out of line: other
// plain decimals of up to 16 bytes read from masks of the whole field
// (PlainFixed), then any decimal text read byte by byte (ReadDecimal,
// ExactFixed), each padded or rounded in decimal where the double would
// print the same digits, and last the double itself (std::from_chars and
// std::to_chars, which give printf's bytes exactly). Counted by callgrind
// on the 100,000-record tables of bench/mkbench: the inline common case
// saves 167 instructions a record of `dbf` (four numbers), and costs
// `nodec`, whose numbers never have the stored form, 160; PlainFixed saves
// `nodec` 305 a record over the byte-by-byte reading. Without SSE2 both
// mask readers are left out and every number takes ReadDecimal.
#include "basetext/fieldformat.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bytes/shortcopy.h"
#include "bytes/textrule.h"

namespace basetext {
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
      std::uint64_t other = bytes::NonBlankBytes(w);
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

// A whole number and a half, of at most 15 digits, is a double exactly;
// printed without decimals it rounds to the even neighbour, so up from an
// odd last digit (a missing digit is 0, even).
bool HalfGoesUp(char last) { return ((last - '0') & 1) != 0; }

// Adds one unit in the last digit of the text [first, o), whose digits
// may hold a point; returns the text's new end (one further when 9.99
// becomes 10.00).
char* CarryUp(char* first, char* o) {
  for (char* q = o; q != first;) {
    --q;
    if (*q == '.') continue;
    if (*q != '9') {
      ++*q;
      return o;
    }
    *q = '0';
  }
  std::memmove(first + 1, first, static_cast<std::size_t>(o - first));
  *first = '1';
  return o + 1;
}

// "%.<dp>f" of the double nearest to d, or 0 when this path cannot tell it
// exactly. Such a double differs from d by at most |d| * 2^-53; it prints
// as d's own digits, padded with zeros, when |d| * 10^dp < 10^15, and as d
// rounded in decimal when the digits dropped are not exactly half a unit
// and all of d's digits number at most 15 (the dropped part is then at
// least 10^-15 * |d| away from half a unit, more than the double's error).
// Half-way cases with decimals are left to the general path, which rounds
// the double; without decimals the double is the half itself.
std::size_t ExactFixed(const Decimal& d, unsigned dp, char* out) {
  int intDigits = d.point > 0 ? d.point : 0;
  int kept = d.point + static_cast<int>(dp);  // digits before the first one dropped
  bool drops = d.count > kept;
  bool up = false;
  if (drops) {
    if (d.count > kMaxExactDigits) return 0;
    char first = DigitAt(d, kept);
    up = first >= '5';
    if (first == '5' && kept == d.count - 1) {  // exactly half
      if (dp > 0) return 0;
      up = HalfGoesUp(DigitAt(d, kept - 1));
    }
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
  if (up) o = CarryUp(first, o);
  return static_cast<std::size_t>(o - out);
}

#if defined(__SSE2__)
// The field's bytes, at most 16, as two little-endian words (zeros
// above), from loads that stay inside the field.
struct FieldWords {
  std::uint64_t lo = 0;
  std::uint64_t hi = 0;
};

FieldWords LoadField(const char* p, std::size_t size) {
  FieldWords w;
  if (size >= 8) {
    std::memcpy(&w.lo, p, 8);
    if (size > 8) {
      std::memcpy(&w.hi, p + size - 8, 8);
      w.hi >>= 8 * (16 - size);
    }
  } else if (size >= 4) {
    std::uint32_t a;
    std::uint32_t b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + size - 4, 4);
    w.lo = a | (std::uint64_t{b} << (8 * (size - 4)));
  } else {
    for (std::size_t i = 0; i < size; ++i) w.lo |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  }
  return w;
}

// Stores the field's bytes from byte `from` on (from < 16) as sixteen
// bytes at o: a shift of registers instead of a copy of a variable length.
void StoreShifted(char* o, FieldWords w, unsigned from) {
  __extension__ using Wide = unsigned __int128;
  Wide x = ((Wide{w.hi} << 64) | w.lo) >> (8 * from);
  auto lo = static_cast<std::uint64_t>(x);
  auto hi = static_cast<std::uint64_t>(x >> 64);
  std::memcpy(o, &lo, 8);
  std::memcpy(o + 8, &hi, 8);
}

// The bits of the bytes of v from '0' to '9' (as signed bytes, so the
// zeros above a field are none of them).
unsigned DigitBytes(__m128i v) {
  __m128i lo = _mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1));
  __m128i hi = _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(lo, hi)));
}

// The field's bytes, at most 16, as a vector with zeros above, and as
// words for StoreFieldFrom. Where the caller vouches for kReadSlack
// readable bytes past the field, one load and a mask make the vector and
// StoreFieldFrom loads again from the text itself.
template <bool Padded>
__m128i LoadVector(const char* p, std::size_t size, FieldWords& w) {
  if constexpr (Padded) {
    return _mm_and_si128(bytes::Load16(p), bytes::FirstLanes(size));
  } else {
    w = LoadField(p, size);
    return _mm_set_epi64x(static_cast<long long>(w.hi), static_cast<long long>(w.lo));
  }
}

// Sixteen bytes at o: the field's bytes from byte `from` on, then
// whatever follows them.
template <bool Padded>
void StoreFieldFrom(char* o, const char* stored, FieldWords w, unsigned from) {
  if constexpr (Padded) {
    bytes::Store16(o, bytes::Load16(stored + from));
  } else {
    StoreShifted(o, w, from);
  }
}

// Named tests on the masks of a field's bytes (bit i for byte i; the bytes
// above the field are zeros in the vector and in no mask), each true when
// the field breaks a number form. They are or-ed, not chained: a sign or a
// point that varies from value to value then costs no branch.

// A blank after the `lead` leading ones.
bool BlankInside(unsigned blanks, unsigned lead) { return blanks != (1u << lead) - 1; }
// A minus anywhere but right after the leading blanks.
bool MinusElsewhere(unsigned minus, unsigned lead) { return (minus & ~(1u << lead)) != 0; }
// A byte of the field that is none of those marked in `allowed`.
bool OtherByte(unsigned allowed, std::size_t size) { return allowed != (1u << size) - 1; }
// Two or more bytes marked.
bool TwoOrMore(unsigned mask) { return (mask & (mask - 1)) != 0; }

// The form dBase itself stores, in a field of at most 16 bytes: blanks, an
// optional minus, integer digits, and a point followed by decimals (or no
// point), nothing else up to the field's end. Tested on character masks
// of the whole field at once, with no loop over its bytes. With at most
// `dp` decimals it prints as its own digits, leading zeros dropped, padded
// with zeros, when they stay within 15 significant digits; with more it
// prints as its digits rounded in decimal, when all its digits number at
// most 15 and the dropped ones are not exactly half a unit (see
// ExactFixed). 0 for any other text, and for the cases left to the
// general path.
template <bool Padded>
std::size_t PlainFixed(const char* stored, std::size_t size, unsigned dp, char* out) {
  if (size - 1 >= 16 || dp > static_cast<unsigned>(kMaxExactDigits)) return 0;
  FieldWords w;
  __m128i v = LoadVector<Padded>(stored, size, w);
  auto mask = [&](char c) { return bytes::BytesEqual(v, c); };
  // The zeros above the field match none of the masks but the field's own
  // test below.
  unsigned digits = DigitBytes(v);
  unsigned field = (1u << size) - 1;
  unsigned blanks = mask(' ');
  unsigned lead = static_cast<unsigned>(std::countr_one(blanks));  // leading blanks
  unsigned minus = mask('-');
  unsigned point = mask('.');
  bool negative = minus != 0;
  unsigned first = lead + (negative ? 1u : 0u);  // first integer digit
  auto pointAt = std::min(static_cast<unsigned>(std::countr_zero(point)), static_cast<unsigned>(size));
  bool noIntegerDigit = pointAt <= first;
  bool bad = BlankInside(blanks, lead) | MinusElsewhere(minus, lead) | TwoOrMore(point) |
             OtherByte(digits | blanks | minus | point, size) | noIntegerDigit;
  if (bad) return 0;
  unsigned decimals = point != 0 ? static_cast<unsigned>(size) - pointAt - 1 : 0;
  // Leading zeros go, the last integer digit stays.
  unsigned zeros = mask('0');
  unsigned skip = std::min(static_cast<unsigned>(std::countr_one(zeros >> first)), pointAt - first - 1);
  unsigned from = first + skip;
  // Fewer decimals than the field's are padded, more are rounded. Which
  // one varies from value to value, so the two are worked out side by
  // side and chosen without a branch.
  bool drops = decimals > dp;
  unsigned intDigits = pointAt - from;
  bool zeroInt = intDigits == 1 && stored[from] == '0';
  // Rounding: every digit from the first kept one on, the point not
  // counted; padding: the digits printed.
  unsigned digitsUsed = drops ? static_cast<unsigned>(size) - from - 1 : (zeroInt ? 0 : intDigits) + dp;
  if (digitsUsed > static_cast<unsigned>(kMaxExactDigits)) return 0;
  unsigned dropped = pointAt + 1 + dp;  // the first digit dropped, when drops
  char firstDropped = stored[drops ? dropped : from];
  firstDropped = drops ? firstDropped : '0';
  unsigned after = drops ? field & ~((2u << dropped) - 1) : 0;
  bool up = firstDropped >= '5';
  if (firstDropped == '5' && (zeros & after) == after) {  // exactly half
    if (dp > 0) return 0;
    up = HalfGoesUp(stored[pointAt - 1]);
  }
  // "5." with no decimals wanted prints without its point.
  unsigned end = drops ? (dp > 0 ? dropped : pointAt) : static_cast<unsigned>(size) - (dp == 0 && point != 0 ? 1 : 0);
  char* o = out;
  *o = '-';
  o += negative;
  StoreFieldFrom<Padded>(o, stored, w, from);
  o += end - from;
  // Rounding up is one more in the last digit unless that is a 9.
  char last = o[-1];
  if (up && last == '9') {
    o = CarryUp(out + negative, o);
  } else {
    o[-1] = static_cast<char>(last + (up ? 1 : 0));
  }
  unsigned pad = drops ? 0 : dp - decimals;
  bool dot = pad > 0 && point == 0;
  o[0] = dot ? '.' : '0';
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o + (dot ? 1 : 0)), _mm_set1_epi8('0'));
  o += pad + (dot ? 1 : 0);
  return static_cast<std::size_t>(o - out);
}

// The common case, tried inline for every number: the form dBase itself
// writes, blanks, an optional minus, integer digits without a leading zero
// (but for a lone one), and, when the field has decimals, the point and
// exactly `dp` decimals. It relies on one invariant: the double nearest to
// a decimal of at most 15 significant digits prints back as those digits,
// so a field of this form within 15 digits prints as its own bytes after
// the blanks. Few enough values stay live that the test needs no saved
// registers. 0 for any other text.
template <bool Padded>
std::size_t StoredForm(const char* stored, std::size_t size, unsigned dp, char* out) {
  if (size - 1 >= 16 || (dp > 0 && dp + 2 > size)) return 0;
  FieldWords w;
  __m128i v = LoadVector<Padded>(stored, size, w);
  auto mask = [&](char c) { return bytes::BytesEqual(v, c); };
  unsigned digits = DigitBytes(v);
  auto pointAt = static_cast<unsigned>(dp > 0 ? size - dp - 1 : size);
  unsigned point = dp > 0 ? 1u << pointAt : 0;
  // Most other forms fail here, before anything else is worked out.
  if (mask('.') != point) return 0;
  unsigned blanks = mask(' ');
  unsigned lead = static_cast<unsigned>(std::countr_one(blanks));
  unsigned minus = mask('-');
  unsigned first = lead + (minus != 0 ? 1u : 0u);
  bool leadingZero = ((mask('0') >> first & 1u) != 0) & (first + 1 < pointAt);
  bool bad = BlankInside(blanks, lead) | MinusElsewhere(minus, lead) |
             OtherByte(digits | blanks | minus | point, size) | (first >= pointAt) /* no integer digit */ |
             leadingZero | (size - first - (dp > 0 ? 1 : 0) > static_cast<unsigned>(kMaxExactDigits));
  if (bad) return 0;
  StoreFieldFrom<Padded>(out, stored, w, lead);
  return size - lead;
}
#else
template <bool Padded>
std::size_t StoredForm(const char*, std::size_t, unsigned, char*) { return 0; }
template <bool Padded>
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

namespace {

// The general route's reading byte by byte and its last resort, the
// double, out of line: PlainFixed before them stays a leaf with few
// registers to save.
[[gnu::noinline]] std::size_t ByteByByte(const char* stored, std::size_t size, unsigned dp, char* out) {
  Decimal d;
  std::size_t len = ReadDecimal(stored, stored + size, d) ? ExactFixed(d, dp, out) : 0;
  return len != 0 ? len : FormatNumberGeneral(stored, size, dp, out);
}

// Every number but the common case.
template <bool Padded>
[[gnu::noinline]] std::size_t GeneralRoute(const char* stored, std::size_t size, unsigned dp, char* out) {
  std::size_t plain = PlainFixed<Padded>(stored, size, dp, out);
  return plain != 0 ? plain : ByteByByte(stored, size, dp, out);
}

// The common case is tried inline and the general route is one jump away,
// so that a field of other forms pays little for the try.
template <bool Padded>
std::size_t AnyNumber(const char* stored, std::size_t size, unsigned dp, char* out) {
  std::size_t stock = StoredForm<Padded>(stored, size, dp, out);
  return stock != 0 ? stock : GeneralRoute<Padded>(stored, size, dp, out);
}

}  // namespace

std::size_t FormatNumber(const char* stored, std::size_t size, unsigned dp, char* out) {
  return AnyNumber<false>(stored, size, dp, out);
}

std::size_t FormatNumberPadded(const char* stored, std::size_t size, unsigned dp, char* out) {
  return AnyNumber<true>(stored, size, dp, out);
}

namespace {

// Every date but eight digits, out of line: the common case stays a leaf
// with no registers to save.
[[gnu::noinline]] std::size_t OtherDate(const char* stored, std::size_t size, char* out) {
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
    bytes::CopyShort(o, digits, n);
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

}  // namespace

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
  return OtherDate(stored, size, out);
}

namespace {

// Copies the word at offset i with its double quotes turned into
// apostrophes, and moves `keep` past its last non-blank.
void CopyWord(std::uint64_t w, std::size_t i, char* o, std::size_t& keep) {
  w = bytes::QuotesToApostrophes(w);
  std::memcpy(o + i, &w, 8);
  std::uint64_t kept = bytes::NonBlankBytes(w);
  std::size_t k = bytes::UpToLastMarked(kept);
  keep = kept != 0 ? i + k : keep;
}

// Where a value needs care (a NUL, a line feed) it goes one byte at a
// time from the start. Trimming starts at the field's last stored byte
// and a NUL is no blank, so a value that holds a NUL keeps every byte
// before it.
[[gnu::noinline]] std::size_t CarefulText(const char* stored, std::size_t size, char* out) {
  char* o = out + 1;
  char* q = o;
  std::size_t keep = 0;  // the text's length without its trailing blanks
  for (std::size_t i = 0; i < size; ++i) {
    char c = stored[i];
    if (c == '\0') {
      keep = static_cast<std::size_t>(q - o);
      break;
    }
    q = bytes::PutTextByte(c, q);
    if (c != ' ') keep = static_cast<std::size_t>(q - o);
  }
  out[0] = '"';
  o[keep] = '"';
  return keep + 2;
}

#if defined(__SSE2__)
// The 16-byte piece at offset i copied with its double quotes turned into
// apostrophes; `care` gathers its NULs and line feeds. Its non-blanks, one
// bit each, measured from the registers, so nothing just written is read
// back.
unsigned CopyPiece(const char* stored, std::size_t i, char* o, unsigned& care) {
  __m128i v = bytes::Load16(stored + i);
  care |= bytes::NulOrFeedBytes(v);
  v = bytes::QuotesToApostrophes(v);
  bytes::Store16(o + i, v);
  return bytes::NonBlankBytes(v);
}

// Sixteen bytes at a time, the last piece overlapping the one before. Up
// to 64 bytes the pieces' non-blanks gather into one word whose highest
// bit ends the text, with no test per piece. 0 when the value needs care.
std::size_t WideText(const char* stored, std::size_t size, char* out) {
  char* o = out + 1;
  unsigned care = 0;
  std::size_t keep = 0;  // the text's length without its trailing blanks
  if (size <= 64) {
    std::uint64_t nonBlank = 0;
    for (std::size_t i = 0; i + 16 < size; i += 16) nonBlank |= std::uint64_t{CopyPiece(stored, i, o, care)} << i;
    nonBlank |= std::uint64_t{CopyPiece(stored, size - 16, o, care)} << (size - 16);
    keep = 64 - static_cast<std::size_t>(std::countl_zero(nonBlank));
  } else {
    auto piece = [&](std::size_t i) {
      unsigned nonBlank = CopyPiece(stored, i, o, care);
      keep = nonBlank != 0 ? i + 32 - static_cast<std::size_t>(std::countl_zero(nonBlank)) : keep;
    };
    for (std::size_t i = 0; i + 16 < size; i += 16) piece(i);
    piece(size - 16);
  }
  if (care != 0) return 0;
  out[0] = '"';
  o[keep] = '"';
  return keep + 2;
}
#endif

// Up to 16 bytes as two overlapping words; shorter values are filled up
// with blanks, which trimming drops again. 0 when the value needs care.
std::size_t NarrowText(const char* stored, std::size_t size, char* out) {
  char* o = out + 1;
  constexpr std::uint64_t kBlanks = bytes::Spread(' ');
  std::uint64_t a = kBlanks;
  std::uint64_t b = kBlanks;
  if (size >= 8) {
    std::memcpy(&a, stored, 8);
    std::memcpy(&b, stored + size - 8, 8);
  } else if constexpr (std::endian::native != std::endian::little) {
    return 0;
  } else if (size >= 4) {
    std::uint32_t x;
    std::uint32_t y;
    std::memcpy(&x, stored, 4);
    std::memcpy(&y, stored + size - 4, 4);
    a = x | std::uint64_t{y} << (8 * (size - 4)) | kBlanks << (8 * size);
  } else if (size > 0) {
    a = kBlanks << (8 * size);
    for (std::size_t i = 0; i < size; ++i) a |= std::uint64_t{static_cast<unsigned char>(stored[i])} << (8 * i);
  }
  if (bytes::HasNulOrFeed(a) || (size > 8 && bytes::HasNulOrFeed(b))) return 0;
  std::size_t keep = 0;
  CopyWord(a, 0, o, keep);
  if (size > 8) CopyWord(b, size - 8, o, keep);
  out[0] = '"';
  o[keep] = '"';
  return keep + 2;
}

#if defined(__SSE2__)
// A value of at most 16 bytes with readable bytes after it: one vector,
// the bytes past the field turned into blanks, which trimming drops
// again. 0 when the value needs care.
std::size_t PaddedText(const char* stored, std::size_t size, char* out) {
  __m128i inside = bytes::FirstLanes(size);
  __m128i v = bytes::Load16(stored);
  v = _mm_or_si128(_mm_and_si128(inside, v), _mm_andnot_si128(inside, _mm_set1_epi8(' ')));
  if (bytes::NulOrFeedBytes(v) != 0) return 0;
  v = bytes::QuotesToApostrophes(v);
  char* o = out + 1;
  bytes::Store16(o, v);
  auto keep = static_cast<std::size_t>(32 - std::countl_zero(bytes::NonBlankBytes(v)));
  out[0] = '"';
  o[keep] = '"';
  return keep + 2;
}
#endif

}  // namespace

std::size_t FormatTextPadded(const char* stored, std::size_t size, char* out) {
#if defined(__SSE2__)
  std::size_t n = size > 16 ? WideText(stored, size, out) : PaddedText(stored, size, out);
  return n != 0 ? n : CarefulText(stored, size, out);
#else
  return FormatText(stored, size, out);
#endif
}

std::size_t FormatText(const char* stored, std::size_t size, char* out) {
  std::size_t n = 0;
#if defined(__SSE2__)
  if (size > 16) n = WideText(stored, size, out);
#else
  if (size > 16) n = 0;
#endif
  else n = NarrowText(stored, size, out);
  return n != 0 ? n : CarefulText(stored, size, out);
}

}  // namespace basetext
