// Exact "%lf", date and alpha texts for the export lines.
//
// Numbers take one of three routes by magnitude, each exact: below 10^12
// from the double's bits in one 64-bit product (PutFixed); below 10^18 from
// the scaled value rounded in 128 bits (PutExact); beyond, from "%.17e".
// The first two round by RoundedToEven. Counted by callgrind on the
// 100,000-record `db` table of bench/mkbench (three numbers a record): the
// route below 10^12 saves 498 instructions a record over the general one,
// and its vector step for whole parts below 10^8 (PutWholeAndDecimals)
// another 104 over the scalar digit words.
#include "paratext/valueformat.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bytes/textrule.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace paratext {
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

constexpr int kDecimals = 6;     // "%lf" writes six decimals
constexpr int kSignificant = 18;  // the export's "%lf" keeps 18 significant digits
// Below it "%.6f" never reaches 18 digits, so the number is its six
// decimals rounded, and the fraction's bits fit one 64-bit word (PutFixed).
constexpr double kFixedLimit = 1e12;
constexpr double kExactLimit = 1e18;     // below it the scaled value fits 64 bits
constexpr double kExponentLimit = 1e40;  // from here on "%e", as the export writes them

// A double's exponent bias plus its 52 mantissa bits: a = mantissa * 2^(biased - 1075).
constexpr int kUnitExponent = 1075;

// The quotient q rounded to the nearest integer, ties to the even one, as
// "%lf" rounds the exact binary value it prints: `rest` is what the
// division left, `half` one half of the divisor, in the same units (and
// rest + 1 must not wrap). The rest plus the quotient's last bit passes one
// half exactly when the rest is beyond it, or at it with an odd quotient:
// one compare, no branch.
template <typename Rest>
[[gnu::always_inline]] inline std::uint64_t RoundedToEven(std::uint64_t q, Rest rest, Rest half) {
  return q + (rest + (q & 1u) > half ? 1u : 0u);
}

// x / 2^k so rounded (1 <= k <= 127, the quotient below 2^64).
std::uint64_t ShiftRoundedToEven(Wide x, int k) {
  return RoundedToEven(static_cast<std::uint64_t>(x >> k), x & ((Wide{1} << k) - 1), Wide{1} << (k - 1));
}

std::size_t PutText(const char* text, char* out) {
  std::size_t n = std::strlen(text);
  std::memcpy(out, text, n);
  return n;
}

// "00" to "99".
constexpr char kPairs[] =
    "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
    "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";

// v as exactly `width` digits, with leading zeros, two digits a step; in
// 32-bit arithmetic as soon as v fits it, whose divisions by 100 are
// cheaper than 64-bit ones.
void PutFixedDigits(std::uint64_t v, int width, char* out) {
  int i = width;
  for (; v > UINT32_MAX && i >= 2; i -= 2) {
    std::memcpy(out + i - 2, kPairs + 2 * (v % 100u), 2);
    v /= 100u;
  }
  auto w = static_cast<std::uint32_t>(v);
  for (; i >= 2; i -= 2) {
    std::memcpy(out + i - 2, kPairs + 2 * (w % 100u), 2);
    w /= 100u;
  }
  if (i == 1) out[0] = static_cast<char>('0' + w % 10u);
}

// The number of decimal digits of v (1 for 0), v at most 10^18: the bit
// length times log10(2) (1233 / 4096) gives it or one less.
int DigitCount(std::uint64_t v) {
  int t = (std::bit_width(v | 1u) * 1233) >> 12;
  return t + ((v | 1u) >= kPow10[t] ? 1 : 0);
}

// The digits of v, most significant first.
std::size_t PutDigits(std::uint64_t v, char* out) {
  int n = DigitCount(v);
  PutFixedDigits(v, n, out);
  return static_cast<std::size_t>(n);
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
  int shift = (biased != 0 ? biased : 1) - kUnitExponent;  // a = mantissa * 2^shift
  Wide product = static_cast<Wide>(mantissa) * kPow10[scale];
  if (shift >= 0) return static_cast<std::uint64_t>(product << shift);
  int k = -shift;
  // product < 2^73: from 2^74 on the value is below one half.
  if (k >= 74) return 0;
  return ShiftRoundedToEven(product, k);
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

// The eight decimal digits of n (below 10^8) as byte values 0 to 9, the
// most significant in the lowest byte, so that the word stored lowest byte
// first (PutWord) reads left to right: halves of four digits, then pairs,
// then single digits, each split by one multiply and shift for all lanes.
std::uint64_t DigitLanes(std::uint32_t n) {
  // h / 100 = h * 10486 >> 20 for h below 10^4; p / 10 = p * 103 >> 10
  // for p below 100: exact in their ranges, and no lane overflows into the next.
  std::uint64_t x = n / 10000u | std::uint64_t{n % 10000u} << 32;
  std::uint64_t hundreds = ((x * 10486u) >> 20) & 0x0000007F0000007Fu;
  x = hundreds | (x - hundreds * 100u) << 16;
  std::uint64_t tens = ((x * 103u) >> 10) & 0x000F000F000F000Fu;
  return tens | (x - tens * 10u) << 8;
}

constexpr std::uint64_t kZeros = 0x3030303030303030u;  // '0' in every byte

// The eight bytes of a digit word, its lowest byte at out[0], on hosts of
// either byte order: a plain store puts the lowest byte first only on a
// little-endian one.
void PutWord(std::uint64_t text, char* out) {
  if constexpr (std::endian::native == std::endian::big) text = __builtin_bswap64(text);
  std::memcpy(out, &text, sizeof text);
}

// The digits of v (below 10^8) without leading zeros, 0 as "0": one 8-byte
// store, of which the bytes after the digits are left for the next write.
std::size_t PutShortDigits(std::uint32_t v, char* out) {
  std::uint64_t lanes = DigitLanes(v);
  // Leading zero digits are the low zero bytes; the last digit always stays.
  int lead = std::countr_zero(lanes | std::uint64_t{1} << 56) >> 3;
  PutWord((lanes + kZeros) >> (8 * lead), out);
  return static_cast<std::size_t>(8 - lead);
}

// The digits of v (below 10^16) without leading zeros, as above.
std::size_t PutWholeDigits(std::uint64_t v, char* out) {
  if (v < 100000000u) return PutShortDigits(static_cast<std::uint32_t>(v), out);
  std::size_t len = PutShortDigits(static_cast<std::uint32_t>(v / 100000000u), out);
  PutWord(DigitLanes(static_cast<std::uint32_t>(v % 100000000u)) + kZeros, out + len);
  return len + 8;
}

// '.' and the six decimals of f (below 10^6); writes 8 bytes, counts 7.
std::size_t PutDecimals(std::uint32_t f, char* out) {
  // DigitLanes gives two leading zeros for f: shift them out, '.' in front.
  PutWord(((DigitLanes(f) + kZeros) >> 16) << 8 | '.', out);
  return 7;
}

#if defined(__SSE2__) && defined(__x86_64__)
// The eight digits of a (bytes 0 to 7) and of b (bytes 8 to 15) as byte
// values, both below 10^8, side by side: each split into halves of four
// digits, the four halves into pairs, the eight pairs into digits, every
// division a multiply by a scaled reciprocal that is exact in its range.
__m128i DigitBytes(std::uint32_t a, std::uint32_t b) {
  __m128i x = _mm_set_epi64x(b, a);
  // 0xD1B71759 / 2^45 is 1/10000 closely enough for any 32-bit value.
  __m128i high = _mm_srli_epi64(_mm_mul_epu32(x, _mm_set1_epi32(static_cast<int>(0xD1B71759u))), 45);
  __m128i low = _mm_sub_epi32(x, _mm_mul_epu32(high, _mm_set1_epi32(10000)));
  __m128i halves = _mm_or_si128(high, _mm_slli_epi64(low, 32));  // 32-bit lanes: highA lowA highB lowB
  // h / 100 = h * 5243 / 2^19 below 10^4; p / 10 = p * 6554 / 2^16 below 100.
  __m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(halves, _mm_set1_epi32(5243)), 3);
  __m128i rest = _mm_sub_epi16(halves, _mm_mullo_epi16(hundreds, _mm_set1_epi32(100)));
  __m128i pairs = _mm_or_si128(hundreds, _mm_slli_epi32(rest, 16));  // 16-bit lanes of two digits
  __m128i tens = _mm_mulhi_epu16(pairs, _mm_set1_epi16(6554));
  __m128i ones = _mm_sub_epi16(pairs, _mm_mullo_epi16(tens, _mm_set1_epi16(10)));
  return _mm_or_si128(tens, _mm_slli_epi16(ones, 8));
}

// The digits of whole (below 10^8) without leading zeros, '.', the six
// decimals of f. Most amounts have whole parts this small, and their two
// halves then share every step: one conversion, one add that makes the
// characters (the decimals' second leading zero becoming the '.'), two
// 8-byte stores.
std::size_t PutWholeAndDecimals(std::uint32_t whole, std::uint32_t f, char* out) {
  __m128i digits = DigitBytes(whole, f);
  auto lanes = static_cast<std::uint64_t>(_mm_cvtsi128_si64(digits));
  int lead = std::countr_zero(lanes | std::uint64_t{1} << 56) >> 3;
  // '0' added to every digit, '.' to the decimals' second leading zero.
  const __m128i chars = _mm_setr_epi8('0', '0', '0', '0', '0', '0', '0', '0',  //
                                      '0', '.', '0', '0', '0', '0', '0', '0');
  __m128i text = _mm_add_epi8(digits, chars);
  std::uint64_t part = static_cast<std::uint64_t>(_mm_cvtsi128_si64(text)) >> (8 * lead);
  std::memcpy(out, &part, sizeof part);
  auto len = static_cast<std::size_t>(8 - lead);
  part = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_srli_si128(text, 9)));
  std::memcpy(out + len, &part, sizeof part);
  return len + 7;
}
#endif

constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kFixedLimitBits = std::bit_cast<std::uint64_t>(kFixedLimit);

// |value| below 10^12, from the bits of |value|: "%.6f" exactly, its scaled
// value a * 10^6 rounded half to even computed from the binary value
// (about 166 instructions a number fewer than the general route).
std::size_t PutFixed(std::uint64_t bits, char* out) {
  int biased = static_cast<int>(bits >> 52);
  // Below 2^-21 the value is under one half of a millionth: "0.000000".
  if (biased < 1023 - 21) {
    std::memcpy(out, "0.000000", 8);
    return 8;
  }
  std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
  int k = kUnitExponent - biased;  // a = mantissa / 2^k, 13 <= k <= 73
  std::uint64_t whole = 0;
  std::uint32_t f = 0;
  if (k <= 63) {
    // From 2^-11 on the fraction's bits fill a 64-bit word from the top
    // whole; times 10^6 its high word is the decimals and its low word
    // what is left to round, in 64-bit arithmetic. The low word's last bit
    // is clear, so the quotient's last bit added to it cannot wrap.
    whole = mantissa >> k;
    Wide product = static_cast<Wide>(mantissa << (64 - k)) * kPow10[kDecimals];
    auto rest = static_cast<std::uint64_t>(product);
    auto high = static_cast<std::uint32_t>(product >> 64);
    f = static_cast<std::uint32_t>(RoundedToEven(high, rest, std::uint64_t{1} << 63));
    if (f == kPow10[kDecimals]) {
      ++whole;
      f = 0;
    }
  } else {
    // Below 2^-11 the fraction's bits reach below a 64-bit word: the whole
    // product, up to 73 bits, rounded at the scale.
    std::uint64_t n = ShiftRoundedToEven(static_cast<Wide>(mantissa) * kPow10[kDecimals], k);
    whole = n / kPow10[kDecimals];
    f = static_cast<std::uint32_t>(n % kPow10[kDecimals]);
  }
#if defined(__SSE2__) && defined(__x86_64__)
  if (whole < 100000000u) return PutWholeAndDecimals(static_cast<std::uint32_t>(whole), f, out);
#endif
  std::size_t len = PutWholeDigits(whole, out);
  return len + PutDecimals(f, out + len);
}

}  // namespace

std::size_t FormatNumber(double value, char* out) {
  auto bits = std::bit_cast<std::uint64_t>(value);
  std::uint64_t magnitude = bits & ~kSignBit;
  out[0] = '-';
  std::size_t len = bits >> 63;
  if (magnitude < kFixedLimitBits) return len + PutFixed(magnitude, out + len);
  return FormatNumberGeneral(value, out);
}

std::size_t FormatNumberGeneral(double value, char* out) {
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
  // Years of four digits with month and day below 100: four pairs.
  if (static_cast<std::uint16_t>(year - 1000) < 9000u && static_cast<std::uint16_t>(month) < 100u &&
      static_cast<std::uint16_t>(day) < 100u) {
    auto y = static_cast<unsigned>(year);
    std::memcpy(out, kPairs + 2 * (y / 100), 2);
    std::memcpy(out + 2, kPairs + 2 * (y % 100), 2);
    std::memcpy(out + 4, kPairs + 2 * static_cast<unsigned>(month), 2);
    std::memcpy(out + 6, kPairs + 2 * static_cast<unsigned>(day), 2);
    return 8;
  }
  std::size_t len = PutTwoDigits(year, out);
  len += PutTwoDigits(month, out + len);
  return len + PutTwoDigits(day, out + len);
}

std::size_t FormatAlpha(const char* value, std::size_t len, std::size_t width, char* out) {
  // The trim scans back from the last position of the field's width; a
  // shorter value ends at its NUL there, which is no blank, so only a value
  // that fills the width loses trailing blanks.
  if (len >= width) len = bytes::TrimmedLength(value, len);
  char* o = out + 1;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes a step while no line feed comes, the last step
  // overlapping the one before: a line feed makes the text longer than the
  // value, so from it on the bytes go one at a time.
  auto step = [&](std::size_t at) {
    __m128i v = bytes::Load16(value + at);
    if (bytes::FeedBytes(v) != 0) return false;
    bytes::Store16(o + at, bytes::QuotesToApostrophes(v));
    return true;
  };
  while (i + 16 <= len && step(i)) i += 16;
  if (i < len && len >= 16 && i + 16 > len && step(len - 16)) i = len;
#endif
  out[0] = '"';
  o += i;
  for (; i < len; ++i) o = bytes::PutTextByte(value[i], o);
  *o++ = '"';
  return static_cast<std::size_t>(o - out);
}

std::size_t FormatAlphaText(const char* text, std::size_t room, std::size_t width, char* out) {
#if defined(__SSE2__)
  // The getter's buffer is read sixteen bytes a step, the value's bytes
  // stored as they are found: most values need nothing but the NUL found,
  // the quotes turned and the trailing blanks counted off, and so pass
  // through the registers once. A line feed before the NUL leaves the
  // value to FormatAlpha. Bytes after the NUL lie inside the buffer and
  // are stored past the value, where the next write lands.
  char* o = out + 1;
  for (std::size_t i = 0; i + 16 <= room; i += 16) {
    __m128i v = bytes::Load16(text + i);
    bytes::Store16(o + i, bytes::QuotesToApostrophes(v));
    unsigned nul = bytes::NulBytes(v);
    unsigned feed = bytes::FeedBytes(v);
    // One test for the common step, which holds neither.
    if ((nul | feed) == 0) continue;
    // Bits up to the first NUL, all of them when none comes in this step.
    if ((feed & (nul ^ (nul - 1))) != 0) break;
    if (nul != 0) {
      std::size_t len = i + static_cast<std::size_t>(std::countr_zero(nul));
      // Trimming drops blanks only, which the store kept as they were.
      if (len >= width) len = bytes::TrimmedLength(text, len);
      out[0] = '"';
      o[len] = '"';
      return len + 2;
    }
  }
#endif
  const void* nul = room > 0 ? std::memchr(text, '\0', room) : nullptr;
  std::size_t len = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : room;
  return FormatAlpha(text, len, width, out);
}

}  // namespace paratext
