// bytes: finding whether a text holds any of four bytes, copying it as the
// search goes: the step that tells a value that needs escaping or quoting
// (csv's comma, quote, CR and LF; COPY's backslash, tab, LF and CR) from
// one that goes out as it is, many bytes at a time. Header-only; includes
// nothing but the C++ standard library, the scanning steps of textrule.h
// and the compiler's SSE2 intrinsics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "bytes/textrule.h"

namespace bytes {

#if defined(__SSE2__)
// The mask of the bytes of v that are one of the four.
template <char A, char B, char C, char D>
inline unsigned AnyOf16(__m128i v) {
  return BytesEqual(v, A) | BytesEqual(v, B) | BytesEqual(v, C) | BytesEqual(v, D);
}
#endif

// Non-zero when some byte of w is one of the four.
template <char A, char B, char C, char D>
constexpr std::uint64_t AnyOf8(std::uint64_t w) {
  return ZeroBytes(w ^ Spread(A)) | ZeroBytes(w ^ Spread(B)) | ZeroBytes(w ^ Spread(C)) | ZeroBytes(w ^ Spread(D));
}

#if defined(__SSE2__)
// One of the four among the sixteen bytes at p; with `copy`, stored at out.
template <char A, char B, char C, char D, bool copy>
inline bool AnyOfPiece16(const char* p, char* out) {
  __m128i v = Load16(p);
  if constexpr (copy) Store16(out, v);
  return AnyOf16<A, B, C, D>(v) != 0;
}
#endif

// The same for the eight bytes at p.
template <char A, char B, char C, char D, bool copy>
inline bool AnyOfPiece8(const char* p, char* out) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (copy) std::memcpy(out, &w, 8);
  return AnyOf8<A, B, C, D>(w) != 0;
}

// True when s holds one of the four. Sixteen or eight bytes at a time,
// the last piece ending where s ends (it may go over bytes already seen).
// With `copy`, s is also copied to `out` (s.size() bytes) as far as the
// search went: all of it when the answer is no.
template <char A, char B, char C, char D, bool copy>
inline bool HoldsAnyOf(std::string_view s, char* out) {
  const char* p = s.data();
  std::size_t n = s.size();
#if defined(__SSE2__)
  if (n >= 16) {
    for (std::size_t i = 0; i + 16 < n; i += 16) {
      if (AnyOfPiece16<A, B, C, D, copy>(p + i, out + i)) return true;
    }
    return AnyOfPiece16<A, B, C, D, copy>(p + n - 16, out + n - 16);
  }
#endif
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      if (AnyOfPiece8<A, B, C, D, copy>(p + i, out + i)) return true;
    }
    return AnyOfPiece8<A, B, C, D, copy>(p + n - 8, out + n - 8);
  }
  for (std::size_t i = 0; i < n; ++i) {
    char c = p[i];
    if (c == A || c == B || c == C || c == D) return true;
    if constexpr (copy) out[i] = c;
  }
  return false;
}

}  // namespace bytes
