#include "engine/records/cursor.h"

#include <algorithm>
#include <limits>

#include "engine/catalogue/rcb.h"
#include "engine/catalogue/rdquery.h"
#include "engine/core/byteorder.h"
#include "engine/core/errors.h"
#include "engine/core/memory.h"
#include "engine/storage/blockpool.h"
#include "engine/storage/rd.h"

namespace {

// Every step that reads through the cursor's block needs one; a refused
// block read leaves the cursor without.
void NeedBlock(const RCB* cursor) {
  if (cursor->block == nullptr) PXERROR(PXERR_TABLECORRUPTED);
}

// Position 0: the index placed the cursor in a block by its number, which
// does not tell where the block lies in the chain. The position is learnt
// when a walk meets an end of the chain; until then the walks are bounded
// by the record counts of their callers.
constexpr std::uint16_t UNKNOWNPOS = 0;

// The position after a step of `by` blocks. A known position that would
// leave the chain becomes one that CheckChainPos refuses.
std::uint16_t StepPos(std::uint16_t pos, int by) {
  if (pos == UNKNOWNPOS) return UNKNOWNPOS;
  int next = pos + by;
  return next < 1 ? 0xFFFF : static_cast<std::uint16_t>(next);
}

// The chain's ends must lie exactly at its counted ends: the first block at
// position 1, the last at usedBlocks, and no block beyond it.
void CheckChainPos(RCB* cursor) {
  const RD* rd = cursor->rd;
  std::uint16_t number = BLOCKNUM(cursor);
  std::uint16_t pos = cursor->chainPos;
  if (pos == UNKNOWNPOS) {
    if (number == firstBlock(rd)) {
      pos = 1;
    } else if (number == lastBlock(rd)) {
      pos = usedBlocks(rd);
    } else {
      return;
    }
    cursor->chainPos = pos;
  }
  if (pos < 1 || pos > usedBlocks(rd) || (number == firstBlock(rd)) != (pos == 1) ||
      (number == lastBlock(rd)) != (pos == usedBlocks(rd))) {
    // Holding the block would let a later step count records from it.
    RUNLOCK(cursor);
    cursor->block = nullptr;
    PXERROR(PXERR_TABLECORRUPTED);
  }
}

void CrossForward(RCB* cursor) {
  std::uint16_t next = GETLE16(cursor->block + BLK_NEXT);
  std::uint16_t pos = StepPos(cursor->chainPos, 1);
  GETBLOCK(cursor, next, 0);
  cursor->chainPos = pos;
  CheckChainPos(cursor);
}

void CrossBack(RCB* cursor) {
  std::uint16_t prev = GETLE16(cursor->block + BLK_PREV);
  std::uint16_t pos = StepPos(cursor->chainPos, -1);
  GETBLOCK(cursor, prev, 1);
  cursor->chainPos = pos;
  CheckChainPos(cursor);
}

bool Behind(const RCB* cursor) { return cursor->currRec >= cursor->lastRec + cursor->recordSize; }
bool AtBlockStart(const RCB* cursor) { return cursor->currRec <= cursor->firstRec; }

bool AtLastBlock(const RCB* cursor) { return BLOCKNUM(cursor) == lastBlock(cursor->rd); }
bool AtFirstBlock(const RCB* cursor) {
  std::uint16_t number = BLOCKNUM(cursor);
  return number == 0 || number == firstBlock(cursor->rd);
}

// Records from the place to the block's end, and before the place.
std::int32_t RecordsAhead(const RCB* cursor) {
  return static_cast<std::int32_t>((cursor->lastRec - cursor->currRec) / cursor->recordSize) + 1;
}
std::int32_t RecordsBefore(const RCB* cursor) {
  return static_cast<std::int32_t>((cursor->currRec - cursor->firstRec) / cursor->recordSize);
}

// A read-only table that has never had a block: its cursor stands nowhere,
// the table ends where it starts, and nothing is placed in the pool for it.
bool Blockless(const RD* rd) { return RDREADONLY(rd) && usedBlocks(rd) == 0; }

// A cursor that ROPEN could not finish.
void Discard(RCB* cursor) {
  if (cursor->indexRcb != nullptr) RCLOSE(cursor->indexRcb);
  if (cursor->block != nullptr) RUNLOCK(cursor);
  FREE1(cursor);
}

// DPT forwards: whole runs of records inside a block are one pointer step;
// the place ends just behind record n - 1, exactly where single steps end.
void WalkForward(RCB* cursor, RECORDNUMBER n) {
  std::int32_t steps = n - cursor->recNum;
  while (steps > 0) {
    if (Behind(cursor)) {
      // The header counts records the chain does not hold.
      if (AtLastBlock(cursor)) PXERROR(PXERR_TABLECORRUPTED);
      CrossForward(cursor);
    }
    std::int32_t run = std::min(steps, RecordsAhead(cursor));
    cursor->currRec += run * cursor->recordSize;
    cursor->recNum += run;
    steps -= run;
  }
}

// DPT backwards: the place ends on record n.
void WalkBack(RCB* cursor, RECORDNUMBER n) {
  std::int32_t steps = cursor->recNum - n;
  while (steps > 0) {
    if (AtBlockStart(cursor)) {
      if (AtFirstBlock(cursor)) PXERROR(PXERR_TABLECORRUPTED);
      CrossBack(cursor);
    }
    std::int32_t run = std::min(steps, RecordsBefore(cursor));
    cursor->currRec -= run * cursor->recordSize;
    cursor->recNum -= run;
    steps -= run;
  }
}

}  // namespace

RCB* ROPEN(RD* rd) {
  auto* cursor = static_cast<RCB*>(CALLOC1(1, sizeof(RCB)));
  try {
    cursor->recordSize = recordSize(rd);
    cursor->rd = rd;
    cursor->fullOffset = static_cast<std::uint16_t>((TCAPACITY(rd) - 1) * recordSize(rd));
    cursor->openFirstBlock = firstBlock(rd);
    cursor->openLastBlock = lastBlock(rd);
    // A table that never got a block gets its first one now; an index
    // file's blocks come only from the index's own inserts. A read-only
    // table stays as it is: without a block it can hold no record.
    if (fileBlocks(rd) == 0 && ISINDEX(rd) == 0) {
      if (!RDREADONLY(rd)) {
        NEWBLOCK(cursor);
        cursor->chainPos = 1;
      } else if (numRecords(rd) != 0) {
        PXERROR(PXERR_TABLECORRUPTED);
      }
    }
    cursor->keySize = KEYSIZE(rd);
    if (ISINDEXED(rd) != 0 && rd->indexRd != nullptr) {
      cursor->indexRcb = ROPEN(rd->indexRd);
      cursor->indexRcb->keySize = cursor->keySize;
    }
  } catch (...) {
    Discard(cursor);
    throw;
  }
  LINKCURRRCBCHAIN(cursor);
  return cursor;
}

void RCLOSE(RCB* cursor) {
  if (cursor == nullptr) return;
  UNLINKCURRRCBCHAIN(cursor);
  if (cursor->indexRcb != nullptr) RCLOSE(cursor->indexRcb);
  if (cursor->block != nullptr) RUNLOCK(cursor);
  FREE1(cursor->keyBuf);
  FREE1(cursor->savedKey);
  FREE1(cursor);
}

void TOFIRST(RCB* cursor) {
  if (Blockless(cursor->rd)) return;
  // A table that has blocks keeps at least one of them on its chain.
  if (usedBlocks(cursor->rd) == 0) PXERROR(PXERR_TABLECORRUPTED);
  GETBLOCK(cursor, firstBlock(cursor->rd), 0);
  cursor->chainPos = 1;
  CheckChainPos(cursor);
}

void DTOFIRST(RCB* cursor) {
  TOFIRST(cursor);
  cursor->recNum = 1;
}

void TOLAST(RCB* cursor) {
  if (Blockless(cursor->rd)) return;
  if (usedBlocks(cursor->rd) == 0) PXERROR(PXERR_TABLECORRUPTED);
  GETBLOCK(cursor, lastBlock(cursor->rd), 1);
  cursor->chainPos = usedBlocks(cursor->rd);
  CheckChainPos(cursor);
}

void DTOLAST(RCB* cursor) {
  // The place behind the last record is numbered one past the count. The
  // largest count a header holds, 2^31 - 1, leaves that place without a
  // number, and no chain (at most 65535 blocks of 4 KB) holds so many
  // records: such a count is damage.
  std::int32_t records = numRecords(cursor->rd);
  if (records == std::numeric_limits<std::int32_t>::max()) PXERROR(PXERR_TABLECORRUPTED);
  TOLAST(cursor);
  cursor->recNum = records + 1;
}

std::uint8_t* PTNEXT(RCB* cursor) {
  NeedBlock(cursor);
  if (Behind(cursor)) {
    if (AtLastBlock(cursor)) return nullptr;
    CrossForward(cursor);
  }
  std::uint8_t* record = cursor->currRec;
  cursor->currRec += cursor->recordSize;
  return record;
}

std::uint8_t* DPTNEXT(RCB* cursor) {
  std::uint8_t* record = PTNEXT(cursor);
  if (record != nullptr) ++cursor->recNum;
  return record;
}

std::uint8_t* PTPREV(RCB* cursor) {
  NeedBlock(cursor);
  if (AtBlockStart(cursor)) {
    if (AtFirstBlock(cursor)) return nullptr;
    CrossBack(cursor);
  }
  cursor->currRec -= cursor->recordSize;
  return cursor->currRec;
}

std::uint8_t* DPTPREV(RCB* cursor) {
  std::uint8_t* record = PTPREV(cursor);
  if (record != nullptr) --cursor->recNum;
  return record;
}

void DPT(RCB* cursor, RECORDNUMBER n) {
  NeedBlock(cursor);
  if (cursor->recNum < n) {
    WalkForward(cursor, n);
  } else {
    WalkBack(cursor, n);
  }
}

std::uint8_t* CURRTPTRSTEP(RCB* cursor) {
  if (PTNEXT(cursor) == nullptr) return nullptr;
  return PTPREV(cursor);
}

std::int16_t ATTABLEEND(const RCB* cursor) {
  if (cursor->block == nullptr && Blockless(cursor->rd)) return 1;
  NeedBlock(cursor);
  return Behind(cursor) && AtLastBlock(cursor) ? 1 : 0;
}
