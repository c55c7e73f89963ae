// engine/core/byteorder.h: the little-endian numbers of file headers.
//
// Table and index headers and the headers of data blocks store their
// numbers least significant byte first, whatever the host's own order.
// Every layer that reads or writes such a number goes through these four
// functions. Pure functions over bytes: calls nothing; any engine file may
// include it.
#pragma once

#include <cstdint>

inline std::uint16_t GETLE16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}
inline std::uint32_t GETLE32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(GETLE16(at)) | (static_cast<std::uint32_t>(GETLE16(at + 2)) << 16);
}
inline void PUTLE16(std::uint8_t* at, std::uint16_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PUTLE32(std::uint8_t* at, std::uint32_t v) {
  PUTLE16(at, static_cast<std::uint16_t>(v));
  PUTLE16(at + 2, static_cast<std::uint16_t>(v >> 16));
}
