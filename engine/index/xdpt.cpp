#include "engine/index/xdpt.h"

#include "engine/catalogue/rcb.h"
#include "engine/core/errors.h"
#include "engine/index/pxindex.h"
#include "engine/records/cursor.h"
#include "engine/storage/blockpool.h"
#include "engine/storage/rd.h"

namespace {

[[noreturn]] void Corrupt() { PXERROR(PXERR_PRIMARYCORRUPTED); }

// Within the current index block: the entry whose records hold the r-th
// record below the block, with r made relative to that entry.
const std::uint8_t* EntryHolding(const RCB* indexCursor, std::int64_t* r) {
  for (const std::uint8_t* e = indexCursor->firstRec; e <= indexCursor->lastRec; e += indexCursor->recordSize) {
    std::int64_t count = static_cast<std::uint32_t>(EXTRNTUPS(indexCursor, e));
    if (count >= *r) return e;
    *r -= count;
  }
  // The block's counts add up to fewer records than its parent said.
  Corrupt();
}

}  // namespace

void XDPT(RCB* tableCursor, RECORDNUMBER n) {
  // In 64 bits: a damaged count of 2^31 - 1 has no number after it.
  if (std::int64_t{n} == std::int64_t{numRecords(tableCursor->rd)} + 1) {
    DTOLAST(tableCursor);
    return;
  }
  RCB* indexCursor = INDEXCURSOR(tableCursor);
  const RD* index = indexCursor->rd;
  // A table with records has entries for them.
  if (indexLevels(index) == 0 || n < 1) Corrupt();
  std::int64_t r = n;
  std::uint16_t block = rootBlock(index);
  INDEXPATH path;
  for (std::uint8_t level = 0; level < indexLevels(index); ++level) {
    ENTERINDEXBLOCK(indexCursor, &path, block);
    block = EXTRBNUM(indexCursor, EntryHolding(indexCursor, &r));
  }
  ENTERDATABLOCK(tableCursor, block);
  if (r < 1 || r > NUMTUPS(tableCursor)) Corrupt();
  tableCursor->currRec = tableCursor->firstRec + (r - 1) * tableCursor->recordSize;
  tableCursor->recNum = n;
}
