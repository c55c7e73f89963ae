/*
 * Finds table records by key through the primary index, working out the record number on the way.
 * DESCEND picks one entry per index level and returns a data block number; RETRIEVEFIRST0 enters
 * that block, searches it and sets the cursor's place and number together. The other searches
 * build on these two, adding an exact match or a walk back over equal keys. Zero or null means
 * that no record at or below the key was found.
 */
#include "engine/index/retrieve.h"

#include "engine/catalogue/charorder.h"
#include "engine/catalogue/rcb.h"
#include "engine/core/errors.h"
#include "engine/index/blocksearch.h"
#include "engine/index/pxindex.h"
#include "engine/records/cursor.h"
#include "engine/storage/blockpool.h"
#include "engine/storage/rd.h"

namespace {

bool KeyBytesEqual(const std::uint8_t* record, const std::uint8_t* key, std::uint16_t length) {
  return TCOMP(record, key, static_cast<std::int16_t>(length)) == 0;
}

// The counts of the entries before `found` in the index cursor's block.
std::int64_t CountBefore(const RCB* indexCursor, const std::uint8_t* found) {
  // Counts are added as unsigned values in 64 bits, so damaged ones cannot wrap round and slip
  // under the caller's limit.
  std::int64_t sum = 0;
  for (const std::uint8_t* e = indexCursor->firstRec; e < found; e += indexCursor->recordSize)
    sum += static_cast<std::uint32_t>(EXTRNTUPS(indexCursor, e));
  return sum;
}

}  // namespace

std::uint16_t DESCEND(RCB* tableCursor, const std::uint8_t* key, std::uint16_t length,
                      RECORDNUMBER* firstRecNum) {
  RCB* indexCursor = INDEXCURSOR(tableCursor);
  const RD* index = indexCursor->rd;
  std::uint8_t levels = indexLevels(index);
  if (levels == 0) return 0;
  // Record numbers start at 1: passing entries that count 40 and 35 records makes the next block's
  // first record number 76.
  std::int64_t count = 1;
  std::int64_t limit = static_cast<std::int64_t>(numRecords(tableCursor->rd)) + 1;
  INDEXPATH path;
  std::uint16_t block = rootBlock(index);
  for (std::uint8_t level = 0; level < levels; ++level) {
    ENTERINDEXBLOCK(indexCursor, &path, block);
    const std::uint8_t* found = MFINDFIRST0(indexCursor, key, length);
    if (found == nullptr) return 0;
    if (firstRecNum != nullptr) {
      count += CountBefore(indexCursor, found);
      // The entries passed hold more records than the table.
      if (count > limit) PXERROR(PXERR_PRIMARYCORRUPTED);
    }
    block = EXTRBNUM(indexCursor, found);
  }
  if (firstRecNum != nullptr) *firstRecNum = static_cast<RECORDNUMBER>(count);
  return block;
}

std::uint8_t* RETRIEVEFIRST0(RCB* tableCursor, const std::uint8_t* key, std::uint16_t length) {
  RECORDNUMBER first = 0;
  std::uint16_t block = DESCEND(tableCursor, key, length, &first);
  if (block == 0) return nullptr;
  ENTERDATABLOCK(tableCursor, block);
  // The block's records follow the ones the index counted before it.
  if (static_cast<std::int64_t>(first) - 1 + NUMTUPS(tableCursor) > numRecords(tableCursor->rd))
    PXERROR(PXERR_PRIMARYCORRUPTED);
  // The number is set before the search so that it matches the block's first record, where the
  // cursor stands if nothing is found.
  tableCursor->recNum = first;
  std::uint8_t* record = MFINDFIRST0(tableCursor, key, length);
  if (record == nullptr) return nullptr;
  tableCursor->currRec = record;
  // With first at 76, a record in the block's third slot gets number 78.
  tableCursor->recNum = first + static_cast<RECORDNUMBER>((record - tableCursor->firstRec) / tableCursor->recordSize);
  return record;
}

std::uint8_t* RETRIEVEFIRST(RCB* tableCursor, const std::uint8_t* key, std::uint16_t length) {
  std::uint8_t* record = RETRIEVEFIRST0(tableCursor, key, length);
  if (record == nullptr) {
    DTOFIRST(tableCursor);
    return nullptr;
  }
  if (!KeyBytesEqual(record, key, length)) {
    // The step moves the cursor behind the smaller record, while the caller still gets that
    // record's pointer.
    DPTNEXT(tableCursor);
    return record;
  }
  // Equal keys may run back into earlier blocks, up to the first record.
  while (tableCursor->recNum > 1) {
    std::uint8_t* before = DPTPREV(tableCursor);
    if (before == nullptr) break;
    if (!KeyBytesEqual(before, key, length)) {
      // DPTPREV has already moved onto the differing record, so one step forward undoes it.
      DPTNEXT(tableCursor);
      break;
    }
  }
  // The walk may have changed blocks, so the record is fetched afresh from the cursor instead of
  // reusing the earlier pointer.
  return CURRTPTR(tableCursor);
}

std::uint8_t* RETRIEVE(RCB* tableCursor, const std::uint8_t* key) {
  std::uint8_t* record = RETRIEVEFIRST0(tableCursor, key, tableCursor->keySize);
  // The search also returns a smaller record when no equal one exists, so the whole key is
  // compared again; on a mismatch the cursor stays where the search left it.
  if (record == nullptr || !KeyBytesEqual(record, key, tableCursor->keySize)) return nullptr;
  return record;
}

std::uint16_t FINDFBLK(RCB* tableCursor, const std::uint8_t* key) {
  return DESCEND(tableCursor, key, tableCursor->keySize, nullptr);
}
