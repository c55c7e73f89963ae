// Heap blocks, the block pool's memory, availability tests, scratch levels.
#include "engine/core/memory.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/errors.h"

// Allocation comes in two tiers: the OS functions report failure by their result, and MALLOC1,
// CALLOC1 and GETM turn it into a raised error. Scratch pieces are cut from the chain of the level
// in ACTMEMPTR, which MARKM opens and POPM frees whole, so no piece may be used after its level is
// popped.
std::array<ARENABLOCK*, ARENALEVELS> MEMPTRS{};

std::int32_t OSFAILALLOCAT = 0;
std::int32_t OSLIVEBLOCKS = 0;

namespace {

// Call once per allocation, since each call counts down: from 2, the first gives 1 and passes, the
// second gives 0 and fails, and later ones pass.
bool FailThisAllocation() { return OSFAILALLOCAT > 0 && --OSFAILALLOCAT == 0; }

}  // namespace

void* OSALLOC(std::size_t size) {
  if (FailThisAllocation()) return nullptr;
  // malloc(0) may answer null, which would read as "no memory".
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p != nullptr) ++OSLIVEBLOCKS;
  return p;
}

std::int16_t OSDEALLOC(void* p) {
  if (p != nullptr) --OSLIVEBLOCKS;
  std::free(p);
  return 0;
}

std::int16_t OSSWAPALLOC(std::uint16_t count, std::uint16_t size, void** p) {
  *p = FailThisAllocation() ? nullptr : std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
  if (*p != nullptr) ++OSLIVEBLOCKS;
  return *p == nullptr ? PXERR_OUTOFMEMORY : 0;
}

std::int16_t OSSWAPFREE(void* p) {
  if (p != nullptr) --OSLIVEBLOCKS;
  std::free(p);
  return 0;
}

void* MALLOC1(std::uint16_t size) {
  void* p = OSALLOC(size);
  if (p == nullptr) PXERROR(PXERR_OUTOFMEMORY);
  return p;
}

void* CALLOC1(std::uint16_t count, std::uint16_t size) {
  // Widened before multiplying: 300 * 300 is 90000 and is refused, where 16 bits would wrap to
  // 24464.
  std::uint32_t n = static_cast<std::uint32_t>(count) * size;
  if (n > UINT16_MAX) PXERROR(PXERR_OUTOFMEMORY);
  void* p = MALLOC1(static_cast<std::uint16_t>(n));
  std::memset(p, 0, n);
  return p;
}

void FREE1(void* p) {
  if (std::int16_t rc = OSDEALLOC(p); rc != 0) PXERROR(rc);
}

std::int16_t REQMEM(std::int16_t kb) {
  if (OSMEMREQ(static_cast<std::uint32_t>(kb) * 1024u)) return 1;
  return SETPXERROR(PXERR_OUTOFMEMORY);
}

namespace {

unsigned char* PiecesOf(ARENABLOCK* b) { return reinterpret_cast<unsigned char*>(b + 1); }

ARENABLOCK* NewArena(std::uint16_t size) {
  std::uint16_t capacity = static_cast<std::uint16_t>(size + ARENAHEADER);
  if (capacity < ARENAMIN) capacity = ARENAMIN;
  // A 100-byte request gives capacity 256 and so 248 bytes for pieces, placed after the real
  // structure, whatever its size.
  std::size_t bytes = sizeof(ARENABLOCK) + (capacity - ARENAHEADER);
  void* raw = OSALLOC(bytes);
  if (raw == nullptr) PXERROR(PXERR_OUTOFMEMORY);
  // GETM does not clear pieces; it relies on this and on never handing out the same bytes twice.
  std::memset(raw, 0, bytes);
  auto* b = static_cast<ARENABLOCK*>(raw);
  b->capacity = capacity;
  b->used = ARENAHEADER;
  b->next = nullptr;
  return b;
}

}  // namespace

void FREEARENACHAIN(ARENABLOCK*& first) {
  ARENABLOCK* b = first;
  first = nullptr;
  while (b != nullptr) {
    // Read before the block is freed.
    ARENABLOCK* next = b->next;
    OSDEALLOC(b);
    b = next;
  }
}

void* GETM(std::uint16_t size) {
  if (ACTMEMPTR < 0) {
    ACTMEMPTR = -1;
    MARKM();
  }
  if (size == 0) return nullptr;
  // The capacity is a 16-bit count that includes the header: a larger
  // request could never be cut from a block.
  if (size > UINT16_MAX - ARENAHEADER) PXERROR(PXERR_OUTOFMEMORY);
  std::int16_t level = ACTMEMPTR < ARENALEVELS ? ACTMEMPTR : ARENALEVELS - 1;
  ARENABLOCK** link = &MEMPTRS[static_cast<std::size_t>(level)];
  while (*link != nullptr && (*link)->capacity - (*link)->used < size) link = &(*link)->next;
  // The link is now the chain's head or its last next field, so the new block is appended.
  if (*link == nullptr) *link = NewArena(size);
  ARENABLOCK* b = *link;
  b->used = static_cast<std::uint16_t>(b->used + size);
  // The offset undoes the addition just made: after pieces of 10 and 20 bytes used is 38, and the
  // second starts at 10.
  return PiecesOf(b) + (b->used - size - ARENAHEADER);
}

void POPMALL() {
  // Most calls mark one level and take nothing from it.
  if (ACTMEMPTR == 0 && MEMPTRS[0] == nullptr) {
    ACTMEMPTR = -1;
    return;
  }
  while (ACTMEMPTR >= 0) POPM();
}
