// A cursor's block: bringing a block under a cursor, new blocks, change
// marks, pins, and forgetting a file's blocks.
#include <cstring>

#include "engine/catalogue/rcb.h"
#include "engine/core/byteorder.h"
#include "engine/core/errors.h"
#include "engine/core/exstack.h"
#include "engine/core/hooks.h"
#include "engine/core/state.h"
#include "engine/storage/blockpool.h"
#include "engine/storage/poolslots.h"
#include "engine/storage/rd.h"

namespace {

std::int16_t LastOffset(const std::uint8_t* block) {
  return static_cast<std::int16_t>(GETLE16(block + BLK_LASTOFFSET));
}

// What every block read from a file must show: a whole number of records
// that fits the block, and links to blocks the file has.
bool BlockFits(const RD* rd, const std::uint8_t* block) {
  std::int32_t size = recordSize(rd);
  std::int32_t used = static_cast<std::int32_t>(LastOffset(block)) + size;
  if (used < 0 || used % size != 0 || BLK_RECORDS + used > BLOCKSIZE(rd)) return false;
  return GETLE16(block + BLK_NEXT) <= fileBlocks(rd) && GETLE16(block + BLK_PREV) <= fileBlocks(rd);
}

// What a block of a table's chain must show as a cursor enters it: it
// holds a record unless it is the table's only block, and its links end
// only at the chain's ends.
bool ChainFits(const RD* rd, std::uint16_t number, const std::uint8_t* block) {
  if (ISINDEX(rd) != 0) return true;
  if (LastOffset(block) < 0 && usedBlocks(rd) > 1) return false;
  if (GETLE16(block + BLK_NEXT) == 0 && number != lastBlock(rd)) return false;
  return GETLE16(block + BLK_PREV) != 0 || number == firstBlock(rd);
}

// A block whose read did not finish (the file would not open, the read
// failed or came short, the bytes cannot be right) leaves the pool again,
// and the cursor holds no block: a later lookup must not take the slots'
// old bytes for the block.
struct UnfinishedRead {
  RCB* cursor;
  std::int16_t slot;
  bool done = false;
  ~UnfinishedRead() {
    if (done) return;
    CLEARGROUP(slot);
    cursor->block = nullptr;
  }
};

std::int16_t TakeGroupOrHalt(RCB* cursor, std::uint16_t block) {
  std::int16_t s = TAKEGROUP(cursor, block);
  if (s < 0) INTERNERR(PXERR_OUTOFSWAPBUF);
  return s;
}

}  // namespace

void BSEEK1(RCB* cursor, std::uint16_t block) {
  // Number 0 names no block: whatever header or link led here is corrupt,
  // and the place it would compute lies in the header or before the file.
  if (block == 0) PXERROR(PXERR_TABLECORRUPTED);
  if (cursor->block != nullptr && BNUM[cursor->slot] == block) return;
  RD* rd = cursor->rd;
  std::int16_t s = SWAPPEDIN(rd, block);
  if (s >= 0) {
    if (cursor->block != nullptr) RUNLOCK(cursor);
    cursor->slot = static_cast<std::uint16_t>(s);
    cursor->block = SWAPBUF[s];
    RLOCK(cursor);
    return;
  }
  s = TakeGroupOrHalt(cursor, block);
  UnfinishedRead read{cursor, s};
  OPENFILE(rd);
  if (READBLOCK(s) != BLOCKSIZE(rd)) PXERROR(PXERR_TABLECORRUPTED);
  // Another program changed the block: the operation must start again.
  if (STUB_CHECKOBSOLETE(rd) != 0) {
    SETEX(EX_OBSOLETE);
    CHECKEX();
  }
  if (encryption(rd) != 0) STUB_RCRYPT(rd, cursor->block, BLOCKSIZE(rd));
  if (!BlockFits(rd, cursor->block)) PXERROR(PXERR_TABLECORRUPTED);
  read.done = true;
}

void GETBLOCK(RCB* cursor, std::uint16_t block, std::int16_t atEnd) {
  BSEEK1(cursor, block);
  if (!ChainFits(cursor->rd, block, cursor->block)) {
    // The record pointers still point into the block the cursor left: it
    // must hold no block rather than a block it cannot walk.
    RUNLOCK(cursor);
    cursor->block = nullptr;
    PXERROR(PXERR_TABLECORRUPTED);
  }
  cursor->firstRec = cursor->block + BLK_RECORDS;
  // An empty block's last record lies one record before its first; the
  // pool keeps memory ahead of every slot for that position.
  cursor->lastRec = cursor->firstRec + LastOffset(cursor->block);
  cursor->currRec = atEnd != 0 ? cursor->lastRec + cursor->recordSize : cursor->firstRec;
}

void GETBLK1(RCB* cursor, std::uint16_t block) { GETBLOCK(cursor, block, 0); }

void ALLONEW1(RCB* cursor, std::uint16_t block) {
  std::int16_t s = TakeGroupOrHalt(cursor, block);
  // Whatever the slots held before must not reach this file.
  std::memset(cursor->block, 0, BLOCKSIZE(cursor->rd));
  BSTAT[s] = BSTAT_DIRTY | BSTAT_NEW;
  setDataChanged(cursor->rd, 1);
}

std::uint16_t NEWBLOCK(RCB* cursor) {
  RD* rd = cursor->rd;
  std::uint16_t fromFree = freeBlock(rd);
  std::uint16_t number = fromFree;
  if (number == 0) {
    number = static_cast<std::uint16_t>(fileBlocks(rd) + 1);
    if (number == 0) PXERROR(PXERR_TABLEFULL);
    setFileBlocks(rd, number);
  }
  std::uint16_t next = 0;
  std::uint16_t prev = 0;
  bool hadBlocks = usedBlocks(rd) != 0;
  setUsedBlocks(rd, static_cast<std::uint16_t>(usedBlocks(rd) + 1));
  if (hadBlocks) {
    DIRTY(cursor);
    next = GETLE16(cursor->block + BLK_NEXT);
    prev = BLOCKNUM(cursor);
    PUTLE16(cursor->block + BLK_NEXT, number);
    if (next != 0) {
      BSEEK1(cursor, next);
      PUTLE16(cursor->block + BLK_PREV, number);
      DIRTY(cursor);
    } else {
      setLastBlock(rd, number);
    }
  } else {
    setFirstBlock(rd, number);
    setLastBlock(rd, number);
  }
  if (fromFree != 0) {
    BSEEK1(cursor, number);
    setFreeBlock(rd, GETLE16(cursor->block + BLK_NEXT));
    DIRTY(cursor);
  } else {
    ALLONEW1(cursor, number);
  }
  PUTLE16(cursor->block + BLK_NEXT, next);
  PUTLE16(cursor->block + BLK_PREV, prev);
  PUTLE16(cursor->block + BLK_LASTOFFSET, static_cast<std::uint16_t>(-static_cast<std::int32_t>(recordSize(rd))));
  cursor->firstRec = cursor->block + BLK_RECORDS;
  cursor->currRec = cursor->firstRec;
  cursor->lastRec = cursor->firstRec - recordSize(rd);
  return number;
}

void DIRTY(RCB* cursor) {
  BSTAT[cursor->slot] |= BSTAT_DIRTY;
  setDataChanged(cursor->rd, 1);
}

void RLOCK(RCB* cursor) { ++BUSECOUNT[cursor->slot]; }

void RUNLOCK(RCB* cursor) {
  if (BUSECOUNT[cursor->slot] != 0) --BUSECOUNT[cursor->slot];
}

std::uint16_t NUMTUPS(const RCB* cursor) {
  auto used = static_cast<std::uint16_t>(cursor->recordSize + LastOffset(cursor->block));
  return static_cast<std::uint16_t>(used / cursor->recordSize);
}

std::uint16_t BLOCKNUM(const RCB* cursor) { return BNUM[cursor->slot]; }

void RFLUSH(RD* rd) {
  for (RCB* c = ISAMRCBCHAIN; c != nullptr; c = c->nextRcb) {
    if (c->rd != rd) continue;
    MARKLOSTBLOCK(c);
    c->block = nullptr;
  }
  if (BSIZE == nullptr) return;
  for (std::int16_t s = STARTSLOT; s < NUMSLOTS;) {
    std::int16_t size = BSIZE[s];
    if (BRD[s] == rd) CLEARGROUP(s);
    s = static_cast<std::int16_t>(s + size);
  }
}
