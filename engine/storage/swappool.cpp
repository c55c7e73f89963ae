// The pool's memory and bookkeeping: building and releasing it, finding a
// block in it, and the clock that gives out slot groups.
#include <cstring>

#include "engine/catalogue/rcb.h"
#include "engine/core/errors.h"
#include "engine/core/memory.h"
#include "engine/core/state.h"
#include "engine/storage/blockpool.h"
#include "engine/storage/poolslots.h"
#include "engine/storage/rd.h"

std::int16_t STARTSLOT = 0;
std::int16_t SLOTX = 0;
std::uint8_t** SWAPBUF = nullptr;
std::uint8_t* BSIZE = nullptr;
RD** BRD = nullptr;
std::uint16_t* BNUM = nullptr;
std::uint8_t* BUSECOUNT = nullptr;
std::uint8_t* BSTAT = nullptr;
std::array<std::uint8_t*, SWAPPIECES> swapChunks{};

namespace {

// Each piece starts with a guard of four slots that no block uses: the
// position of an empty block's "last record", one record before its first,
// then still lies inside the piece's memory.
constexpr std::uint16_t PIECEGUARDSLOTS = 4;

// Releases a pool that was only partly built when an allocation raised.
struct PoolBuild {
  bool done = false;
  ~PoolBuild() {
    if (!done) SWAPFREE();
  }
};

template <typename T>
T* Zeroed(std::int16_t n) {
  return static_cast<T*>(CALLOC1(static_cast<std::uint16_t>(n), sizeof(T)));
}

void AllocatePieces(std::int16_t n) {
  for (std::size_t i = 0; i < SWAPPIECES; ++i) {
    std::int16_t first = static_cast<std::int16_t>(i * SWAPPIECESLOTS);
    if (first >= n) break;
    std::int16_t k = std::min<std::int16_t>(SWAPPIECESLOTS, static_cast<std::int16_t>(n - first));
    void* piece = nullptr;
    if (OSSWAPALLOC(static_cast<std::uint16_t>(k + PIECEGUARDSLOTS), SLOTSIZE, &piece) != 0) {
      PXERROR(PXERR_OUTOFMEMORY);
    }
    swapChunks[i] = static_cast<std::uint8_t*>(piece);
    std::uint8_t* slots = swapChunks[i] + PIECEGUARDSLOTS * SLOTSIZE;
    for (std::int16_t j = 0; j < k; ++j) SWAPBUF[first + j] = slots + SLOTSIZE * j;
  }
}

// A run of n slots at s can take a block: inside the pool, inside one
// aligned group of four, and no group starting in it is pinned.
bool Usable(std::int16_t s, std::int16_t n) {
  if (s + n > NUMSLOTS) return false;
  if (n > 1 && (s % 4) + n > 4) return false;
  for (std::int16_t t = s; t < s + n; t = static_cast<std::int16_t>(t + BSIZE[t])) {
    if (BUSECOUNT[t] != 0) return false;
  }
  return true;
}

std::int16_t NextGroup(std::int16_t s) {
  s = static_cast<std::int16_t>(s + BSIZE[s]);
  return s >= NUMSLOTS ? STARTSLOT : s;
}

}  // namespace

void SWAPINIT(std::int16_t n) {
  SWAPFREE();
  if (n < 1 || n > MAXSWAPSLOTS || OSMEMREQ(static_cast<std::uint32_t>(n) * 1036u + 2000u) == 0) {
    PXERROR(PXERR_OUTOFMEMORY);
  }
  PoolBuild build;
  BSIZE = Zeroed<std::uint8_t>(n);
  std::memset(BSIZE, 1, static_cast<std::size_t>(n));
  BRD = Zeroed<RD*>(n);
  BUSECOUNT = Zeroed<std::uint8_t>(n);
  BSTAT = Zeroed<std::uint8_t>(n);
  BNUM = Zeroed<std::uint16_t>(n);
  SWAPBUF = Zeroed<std::uint8_t*>(n);
  NUMSLOTS = n;
  STARTSLOT = 0;
  SLOTX = 0;
  AllocatePieces(n);
  build.done = true;
}

void SWAPFREE() {
  FREE1ANDNULL(&BRD);
  FREE1ANDNULL(&BUSECOUNT);
  FREE1ANDNULL(&BSTAT);
  FREE1ANDNULL(&BNUM);
  FREE1ANDNULL(&SWAPBUF);
  FREE1ANDNULL(&BSIZE);
  for (std::uint8_t*& piece : swapChunks) {
    OSSWAPFREE(piece);
    piece = nullptr;
  }
}

std::int16_t SWAPDIN(const RD* rd, std::uint16_t block, std::int16_t startSlot, std::int16_t numSlots,
                     RD* const* brd, const std::uint16_t* bnum) {
  for (std::int16_t s = startSlot; s < numSlots; ++s) {
    if (bnum[s] == block && brd[s] == rd) return s;
  }
  return -1;
}

std::int16_t SWAPPEDIN(const RD* rd, std::uint16_t block) {
  return SWAPDIN(rd, block, STARTSLOT, NUMSLOTS, BRD, BNUM);
}

void CLEARGROUP(std::int16_t s) {
  std::int16_t size = BSIZE[s];
  for (std::int16_t t = s; t < s + size; ++t) {
    BSTAT[t] = 0;
    BUSECOUNT[t] = 0;
    BNUM[t] = 0;
    BRD[t] = nullptr;
    BSIZE[t] = 1;
  }
}

std::int16_t TAKEGROUP(RCB* cursor, std::uint16_t block) {
  std::int16_t n = blockSizeK(cursor->rd);
  std::int16_t s = SLOTX;
  std::int16_t visited = 0;
  while (!Usable(s, n)) {
    // A block never written must reach the file before any later one:
    // the hand writes it on its way past.
    if ((BSTAT[s] & BSTAT_NEW) != 0) PUTBLOCK(s);
    visited = static_cast<std::int16_t>(visited + BSIZE[s]);
    s = NextGroup(s);
    if (s == SLOTX || visited >= NUMSLOTS) return -1;
  }
  SLOTX = s + n >= NUMSLOTS ? STARTSLOT : static_cast<std::int16_t>(s + n);
  if (cursor->block != nullptr) RUNLOCK(cursor);
  for (std::int16_t t = s; t < s + n;) {
    std::int16_t size = BSIZE[t];
    if ((BSTAT[t] & BSTAT_DIRTY) != 0) PUTBLOCK(t);
    CLEARGROUP(t);
    t = static_cast<std::int16_t>(t + size);
  }
  BSIZE[s] = static_cast<std::uint8_t>(n);
  BNUM[s] = block;
  BRD[s] = cursor->rd;
  BUSECOUNT[s] = 1;
  cursor->slot = static_cast<std::uint16_t>(s);
  cursor->block = SWAPBUF[s];
  return s;
}
