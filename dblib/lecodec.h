// dblib: the little-endian numbers of .DBF and .NDX files, decoded from
// bytes so that nothing depends on the host's byte order or alignment.
// Calls nothing. Called by dblib's own files only; the engine and the test
// writers keep their own codecs, so that a reader and the writer that
// checks it never share a mistake.
#pragma once

#include <cstdint>

inline std::uint16_t LeU16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t LeU32(const unsigned char* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
