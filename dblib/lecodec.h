// dblib: the numbers of .DBF, .NDX and memo files, decoded from bytes so
// that nothing depends on the host's byte order or alignment. Everything is
// little-endian but the .FPT memo file's header and block heads.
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

inline std::uint64_t LeU64(const unsigned char* p) {
  return std::uint64_t{LeU32(p)} | (std::uint64_t{LeU32(p + 4)} << 32);
}

inline std::uint16_t BeU16(const unsigned char* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

inline std::uint32_t BeU32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}
