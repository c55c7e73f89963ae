// bytes: the scanning steps of the text rule that every export applies to
// a stored text value: a NUL ends the value, a line feed is written as the
// text file holds it (CR LF), a double quote becomes an apostrophe, and
// trailing blanks are trimmed.
//
// These are only the steps, each on a byte, a 64-bit word or a 16-byte
// vector; which bytes a value spans, when it is trimmed and what is done
// with a line feed are each caller's own decisions (the table engine's text
// copy, paratext's alpha values, basetext's text fields). Header-only;
// includes nothing but the C++ standard library and the compiler's SSE2
// intrinsics, so the engine may use it too.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bytes {

// ---- One byte at a time ----------------------------------------------------

// Writes c as the text file holds it at o (a line feed as CR LF, a double
// quote as an apostrophe); returns the end of what was written.
inline char* PutTextByte(char c, char* o) {
  if (c == '\n') *o++ = '\r';
  *o++ = c == '"' ? '\'' : c;
  return o;
}

// The length of the len bytes at text without their trailing blanks.
inline std::size_t TrimmedLength(const char* text, std::size_t len) {
  while (len > 0 && text[len - 1] == ' ') --len;
  return len;
}

// ---- Eight bytes in a 64-bit word ------------------------------------------
//
// A word holds eight bytes as a load from memory gives them (so the first
// byte is the lowest on a little-endian host). The masks mark a byte by its
// high bit.

inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// Every byte of the word equal to c.
constexpr std::uint64_t Spread(char c) { return kOnes * static_cast<unsigned char>(c); }

// Non-zero when some byte of w is zero. Exact as a yes or no; as a mask,
// bytes above the first zero one may be marked falsely, never those below.
constexpr std::uint64_t ZeroBytes(std::uint64_t w) { return (w - kOnes) & ~w & kHighs; }

// The high bit of every byte of w that is not zero, exactly.
constexpr std::uint64_t NonZeroBytes(std::uint64_t w) {
  constexpr std::uint64_t kLows = 0x7f7f7f7f7f7f7f7full;
  return (((w & kLows) + kLows) | w) & kHighs;
}

// The high bit of every byte of w that is not a blank, exactly.
constexpr std::uint64_t NonBlankBytes(std::uint64_t w) { return NonZeroBytes(w ^ Spread(' ')); }

// True when the word holds a NUL, where a text ends, or a line feed, which
// the file holds as two bytes.
constexpr bool HasNulOrFeed(std::uint64_t w) { return (ZeroBytes(w) | ZeroBytes(w ^ Spread('\n'))) != 0; }

// The word with every double quote turned into an apostrophe.
constexpr std::uint64_t QuotesToApostrophes(std::uint64_t w) {
  std::uint64_t quotes = ~NonZeroBytes(w ^ Spread('"')) & kHighs;
  return w ^ (((quotes >> 7) * 0xFF) & Spread('"' ^ '\''));
}

// The bytes of a word in memory order, the first one lowest.
constexpr std::uint64_t InMemoryOrder(std::uint64_t w) {
  if constexpr (std::endian::native == std::endian::big) return __builtin_bswap64(w);
  return w;
}

// Where the first zero byte of the word stands in memory, 8 when none.
constexpr std::size_t FirstZeroByte(std::uint64_t w) {
  w = InMemoryOrder(w);
  return static_cast<std::size_t>(std::countr_zero(ZeroBytes(w))) / 8;
}

// How many leading bytes of the word (in memory order) reach up to its
// last marked byte, given `marked`, a mask as NonBlankBytes gives it (not
// zero). Bit 0 is never a mark: or-ing it in spares the count a test for
// zero.
constexpr std::size_t UpToLastMarked(std::uint64_t marked) {
  if constexpr (std::endian::native == std::endian::little) return 8 - std::countl_zero(marked | 1) / 8;
  return 8 - std::countr_zero(marked) / 8;
}

// ---- Sixteen bytes in an SSE2 vector ---------------------------------------
//
// A mask holds one bit a byte, the first byte in bit 0.

#if defined(__SSE2__)
inline __m128i Load16(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store16(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// The bytes of v equal to c.
inline unsigned BytesEqual(__m128i v, char c) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
}

inline unsigned NulBytes(__m128i v) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
}

inline unsigned FeedBytes(__m128i v) { return BytesEqual(v, '\n'); }

// The NULs and line feeds together, in one mask made once.
inline unsigned NulOrFeedBytes(__m128i v) {
  __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
  return static_cast<unsigned>(_mm_movemask_epi8(marks));
}

inline unsigned NonBlankBytes(__m128i v) { return ~BytesEqual(v, ' ') & 0xFFFFu; }

// v with every double quote turned into an apostrophe.
inline __m128i QuotesToApostrophes(__m128i v) {
  __m128i quotes = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
  return _mm_xor_si128(v, _mm_and_si128(quotes, _mm_set1_epi8('"' ^ '\'')));
}

// The lanes of the first n bytes (n at most 16) all ones, the others zero.
inline __m128i FirstLanes(std::size_t n) {
  return _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(n)),
                        _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}
#endif

}  // namespace bytes
