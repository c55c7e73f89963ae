// records/encoding: the stored forms of field values.
//
// Every byte-order rule of a record lives here. Numbers and day numbers are
// stored big-endian with the sign turned so that the stored bytes, compared
// as unsigned bytes from the first, follow the order of the values, and so
// that all-zero bytes (a blank field) sort below every value:
//   short  value XOR 0x8000, 2 bytes          0 -> 80 00, -1 -> 7F FF
//   long   value XOR 0x80000000, 4 bytes      (day numbers too)
//   double IEEE 754 bits, most significant first; sign bit set for values
//          that are not negative, every bit inverted for negative ones
//          12.5 -> C0 29 00 .., -12.5 -> 3F D6 FF ..
// Pure functions over bytes; calls nothing. Field access, the index entries
// and the key comparison call in here.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

inline void SHENCODE(std::span<std::uint8_t, 2> to, std::int16_t value) {
  std::uint16_t u = static_cast<std::uint16_t>(static_cast<std::uint16_t>(value) ^ 0x8000u);
  to[0] = static_cast<std::uint8_t>(u >> 8);
  to[1] = static_cast<std::uint8_t>(u);
}

// The stored bytes as one big-endian number: one load, and on a
// little-endian host one byte swap.
template <typename U>
inline U LOADBE(const std::uint8_t* from) {
  U u;
  std::memcpy(&u, from, sizeof u);
  if constexpr (std::endian::native == std::endian::little) {
    if constexpr (sizeof u == 2) u = __builtin_bswap16(u);
    if constexpr (sizeof u == 4) u = __builtin_bswap32(u);
    if constexpr (sizeof u == 8) u = __builtin_bswap64(u);
  }
  return u;
}

// Subtracting 0x8000 in 16 bits undoes the turned sign bit.
inline std::int16_t SHDECODE(std::span<const std::uint8_t, 2> from) {
  std::uint16_t u = LOADBE<std::uint16_t>(from.data());
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(u - 0x8000u));
}

inline void LOENCODE(std::span<std::uint8_t, 4> to, std::int32_t value) {
  std::uint32_t u = static_cast<std::uint32_t>(value) ^ 0x80000000u;
  for (int i = 0; i < 4; ++i) to[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(u >> (24 - 8 * i));
}

inline std::int32_t LODECODE(std::span<const std::uint8_t, 4> from) {
  std::uint32_t u = LOADBE<std::uint32_t>(from.data());
  return static_cast<std::int32_t>(u ^ 0x80000000u);
}

inline void FLENCODE(std::span<std::uint8_t, 8> to, double value) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  // Zero, positive and not-a-number get the sign bit; a negative value is
  // inverted whole so that a larger magnitude gives smaller bytes.
  bits = value < 0 ? ~bits : bits | (std::uint64_t{1} << 63);
  for (int i = 0; i < 8; ++i) to[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
}

// Eight zero bytes (a blank) decode as the double whose bits are all set.
inline double FLDECODE(std::span<const std::uint8_t, 8> from) {
  std::uint64_t bits = LOADBE<std::uint64_t>(from.data());
  constexpr std::uint64_t sign = std::uint64_t{1} << 63;
  bits = (bits & sign) != 0 ? bits & ~sign : ~bits;
  return std::bit_cast<double>(bits);
}
