// bytes: copies of the short runs that field values are made of.
//
// Header-only; includes nothing but the C++ standard library, so the table
// engine, dblib and both programs may all use it. Called wherever a value
// of a few to a few hundred bytes is copied once per field.
#pragma once

#include <cstddef>
#include <cstring>

namespace bytes {

// Copies n bytes from src to dst (which do not overlap each other), n
// fewer than sixteen, as two pieces of one size that overlap where n is not
// that size; nothing outside the n bytes is read or written. Field values
// are short: a library memcpy of a variable length, or a `rep movs`, costs
// more than such a copy itself.
inline void CopyUnder16(void* dst, const void* src, std::size_t n) {
  auto* d = static_cast<char*>(dst);
  const auto* s = static_cast<const char*>(src);
  if (n >= 8) {
    std::memcpy(d, s, 8);
    std::memcpy(d + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(d, s, 4);
    std::memcpy(d + n - 4, s + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(d, s, 2);
    std::memcpy(d + n - 2, s + n - 2, 2);
  } else if (n == 1) {
    *d = *s;
  }
}

// The same for any n: pieces of sixteen, the last one overlapping the one
// before.
inline void CopyShort(void* dst, const void* src, std::size_t n) {
  if (n < 16) {
    CopyUnder16(dst, src, n);
    return;
  }
  auto* d = static_cast<char*>(dst);
  const auto* s = static_cast<const char*>(src);
  for (std::size_t i = 0; i + 16 <= n; i += 16) std::memcpy(d + i, s + i, 16);
  std::memcpy(d + n - 16, s + n - 16, 16);
}

}  // namespace bytes
