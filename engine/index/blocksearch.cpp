/*
 * Finds a key's place among the ordered records of one block. The first and last records are
 * compared before anything else, which settles keys outside the block and gives the bisection its
 * two bounds.
 */
#include "engine/index/blocksearch.h"

#include "engine/catalogue/charorder.h"
#include "engine/catalogue/rcb.h"
#include "engine/catalogue/rdquery.h"

std::uint8_t* MFINDFIRST0(const RCB* cursor, const std::uint8_t* key, std::uint16_t length) {
  std::uint8_t* first = cursor->firstRec;
  std::uint8_t* last = cursor->lastRec;
  if (last < first) return nullptr;
  const RD* rd = cursor->rd;
  std::int16_t order = RDICOMP(rd, first, key, length);
  if (order > 0) return nullptr;
  if (order == 0) return first;
  if (RDICOMP(rd, last, key, length) < 0) return last;
  // low is known below the key, high not below it; of two middle records
  // the lower one is compared.
  std::size_t size = cursor->recordSize;
  std::size_t low = 0;
  // Traced with keys 10, 20, 20, 30: for 20, low 0 and high 3 end as 0 and 1, so the first of the
  // duplicates is returned; for 25 they end as 2 and 3, and record 2 is returned.
  std::size_t high = static_cast<std::size_t>(last - first) / size;
  while (high - low > 1) {
    std::size_t mid = low + (high - low) / 2;
    if (RDICOMP(rd, first + mid * size, key, length) < 0) {
      low = mid;
    } else {
      high = mid;
    }
  }
  std::uint8_t* highRec = first + high * size;
  return TCOMP(highRec, key, static_cast<std::int16_t>(length)) == 0 ? highRec : first + low * size;
}

std::uint8_t* MFINDFIRST(const RCB* cursor, const std::uint8_t* key) {
  return MFINDFIRST0(cursor, key, cursor->keySize);
}
