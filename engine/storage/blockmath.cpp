// The arithmetic of blocks and of the index version (XIVERSION, BLOCKSIZE,
// TCAPACITY, CALCSLOTS).
#include "engine/core/errors.h"
#include "engine/core/sortorder.h"
#include "engine/storage/rd.h"

std::uint16_t MINSLOTS = 0;

namespace {
// The largest record a block of at most 4 KB holds three of (keyed), or
// one of (any other table).
constexpr std::uint16_t MAXKEYEDRECORD = 1350;
constexpr std::uint16_t MAXRECORD = 4050;
}  // namespace

std::uint16_t XIVERSION(std::uint16_t value) {
  return static_cast<std::uint16_t>(static_cast<std::uint16_t>(value + SORTSIG) % 255u);
}

std::uint16_t BLOCKSIZE(const RD* rd) { return static_cast<std::uint16_t>(blockSizeK(rd) * 1024u); }

std::uint16_t TCAPACITY(const RD* rd) {
  return static_cast<std::uint16_t>((BLOCKSIZE(rd) - BLK_RECORDS) / recordSize(rd));
}

std::uint16_t CALCSLOTS(std::uint8_t fileType, std::uint16_t recordSize) {
  if (recordSize > (ISINDEXEDTYPE(fileType) ? MAXKEYEDRECORD : MAXRECORD)) INTERNERR(200);
  std::uint16_t records = (fileType == FILE_UNKEYED && recordSize > MAXKEYEDRECORD) ? 1 : 3;
  auto bytes = static_cast<std::uint16_t>(records * recordSize);
  auto k = static_cast<std::uint16_t>((bytes + 5u) / 1024u + 1u);
  return k > MINSLOTS ? k : MINSLOTS;
}
