// parquet: the byte-level encodings. Owns little-endian integers (written
// byte by byte, so a big-endian host writes the same file), unsigned
// varints, and the RLE/bit-packed hybrid that carries definition levels
// and dictionary indices. Calls the C++ library only; called by the
// compact protocol and the column chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace parquet {

inline void PutLittle32(std::string& out, std::uint32_t v) {
  char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
               static_cast<char>(v >> 24)};
  out.append(b, 4);
}

inline void PutLittle64(std::string& out, std::uint64_t v) {
  PutLittle32(out, static_cast<std::uint32_t>(v));
  PutLittle32(out, static_cast<std::uint32_t>(v >> 32));
}

inline void SetLittle32(char* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>(v >> (8 * i));
}

// Seven bits a byte, least significant first, the high bit set on all
// but the last.
inline void PutVarint(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// The bits that hold values 0..most: at least 1, so that no run has
// values of no width.
int BitWidth(std::uint32_t most);

// The hybrid encoding of n values of `width` bits (1 to 32), without a
// length in front: runs of eight or more equal values as RLE runs, the
// rest in bit-packed groups of eight (the last group padded with zeros).
void PutHybrid(const std::uint8_t* values, std::size_t n, int width, std::string& out);
void PutHybrid(const std::uint32_t* values, std::size_t n, int width, std::string& out);

}  // namespace parquet
