// Any bytes as a .DB table: once its descriptor loads, a cursor
// walks the chain of data blocks through the block pool both ways, as the
// cursor layer will (GETBLOCK, BSEEK1, NUMTUPS, the block links), reads
// every record the block header promises, then changes a block, adds one,
// saves and forgets the table. Nothing may crash, read outside a block,
// hang or leak; a refusal is an engine code.
//
// The walks are bounded: ending a chain that loops is the cursor layer's
// business, not the pool's.
#include <cstring>

#include "engine/catalogue/rcb.h"
#include "engine/core/memory.h"
#include "fuzz/px_fuzz_engine.h"

namespace {

constexpr int MAXSTEPS = 64;

std::uint16_t Word(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }

// Every byte of every record the cursor's block holds.
std::uint32_t ReadRecords(const RCB* c) {
  std::uint32_t sum = 0;
  std::uint16_t n = NUMTUPS(c);
  for (const std::uint8_t* r = c->firstRec; r <= c->lastRec; r += c->recordSize) {
    for (std::uint16_t i = 0; i < c->recordSize; ++i) sum += r[i];
  }
  return sum + n + BLOCKNUM(c);
}

// Follows the chain from one end by the link at `link`, entering each block
// at its start (forward) or behind its end (backward).
std::uint32_t Walk(RCB* c, std::uint16_t from, std::uint16_t link, std::int16_t atEnd) {
  std::uint32_t sum = 0;
  std::uint16_t b = from;
  for (int step = 0; step < MAXSTEPS && b != 0; ++step) {
    GETBLOCK(c, b, atEnd);
    sum += ReadRecords(c);
    b = Word(c->block + link);
  }
  return sum;
}

// The free list's blocks as the pool reads them for a new block.
std::uint32_t WalkFree(RCB* c) {
  std::uint32_t sum = 0;
  std::uint16_t b = freeBlock(c->rd);
  for (int step = 0; step < MAXSTEPS && b != 0; ++step) {
    BSEEK1(c, b);
    sum += Word(c->block + BLK_LASTOFFSET);
    b = Word(c->block + BLK_NEXT);
  }
  return sum;
}

RCB* OpenCursor(RD* rd) {
  auto* c = static_cast<RCB*>(CALLOC1(1, sizeof(RCB)));
  c->rd = rd;
  c->recordSize = recordSize(rd);
  LINKCURRRCBCHAIN(c);
  return c;
}

void CloseCursor(RCB* c) {
  if (c == nullptr) return;
  if (c->block != nullptr) RUNLOCK(c);
  UNLINKCURRRCBCHAIN(c);
  FREE1(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!pxfuzz::HaveWorkDir()) return 0;
  pxfuzz::RemoveFile("FZ.PX");
  if (!pxfuzz::WriteFile("FZ.DB", data, size)) return 0;

  // A small pool, so that long walks evict and reread.
  pxfuzz::StartEngine(8);
  RCB* c = nullptr;
  RD* rd = nullptr;
  volatile std::uint32_t sink = 0;
  PXCODE load = FULLFRAME(0, [&] {
    rd = FNDREL(pxfuzz::TableName());
    if (rd == nullptr) return;
    c = OpenCursor(rd);
    sink = sink + Walk(c, firstBlock(rd), BLK_NEXT, 0);
    sink = sink + Walk(c, lastBlock(rd), BLK_PREV, 1);
  });
  if (c != nullptr) {
    PXCODE free = FULLFRAME(0, [&] { sink = sink + WalkFree(c); });
    PXCODE save = FULLFRAME(0, [&] {
      if (firstBlock(rd) != 0) {
        GETBLK1(c, firstBlock(rd));
        DIRTY(c);
      }
      NEWBLOCK(c);
      RSAVE(rd);
      RFLUSH(rd);
    });
    CloseCursor(c);
    pxfuzz::Trace("walk %d, free list %d, change and save %d", load, free, save);
  }
  pxfuzz::StopEngine();
  return 0;
}
