// engine/core/memory.h: engine memory.
//
// Owns every allocation of the engine: heap blocks (MALLOC1, CALLOC1,
// FREE1), the block pool's memory (OSSWAPALLOC), the availability tests,
// and scratch memory: up to six levels, each a chain of arena blocks from
// which pieces are cut and released only with the whole level. A failed
// allocation raises engine error 40 (errors.h) instead of returning null.
// Calls errors.h and the host heap; nothing above. Every layer of the
// engine allocates through it; nothing outside the engine may.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/core/callwords.h"
#include "engine/core/errors.h"

// Heap blocks. MALLOC1 and CALLOC1 raise 40 when the memory cannot be had.
void* MALLOC1(std::uint16_t size);
// count * size zeroed bytes. A product beyond 16 bits is refused with 40:
// the caller would use more bytes than a 16-bit size can hold.
void* CALLOC1(std::uint16_t count, std::uint16_t size);
void FREE1(void* p);  // null is accepted
template <typename T>
void FREE1ANDNULL(T** p) {
  FREE1(*p);
  *p = nullptr;
}

// Faults on purpose, for tests: 0, never; N > 0, the Nth allocation from
// now of OSALLOC or OSSWAPALLOC (so of MALLOC1, CALLOC1, GETM's arena
// blocks and the block pool) fails once, as if the heap were exhausted.
extern std::int32_t OSFAILALLOCAT;
// Heap blocks of OSALLOC not yet given back: tests check that a failure
// leaves none behind once the engine has shut down.
extern std::int32_t OSLIVEBLOCKS;

// The OS layer's heap: null on failure, never raises.
void* OSALLOC(std::size_t size);
std::int16_t OSDEALLOC(void* p);  // 0; null accepted
// count * size zeroed bytes for the block pool; 0, or 40 with *p null.
std::int16_t OSSWAPALLOC(std::uint16_t count, std::uint16_t size, void** p);
std::int16_t OSSWAPFREE(void* p);  // 0; null accepted

// Availability tests. The host heap cannot be measured, so they answer yes;
// real allocation failures still raise 40. Every public call asks CKMEM,
// so the answer is inline.
inline std::int16_t OSMEMREQ(std::uint32_t) { return 1; }  // 1: more than n bytes can be had
std::int16_t REQMEM(std::int16_t kb);                       // 1, or code 40 and 0
inline std::int16_t CKMEM(std::int32_t n) {                 // 1, or code 40 and 0
  if (OSMEMREQ(static_cast<std::uint32_t>(n) + 512u)) return 1;
  return SETPXERROR(PXERR_OUTOFMEMORY);
}

// Scratch memory.
//
// An arena block: capacity and used count the 8 header bytes, exactly as
// the engine's arena layout does (capacity = max(256, first request + 8),
// used = 8 + the pieces taken). On this host the header is the structure
// below, and the pieces follow it. Pieces are byte-aligned and start
// zeroed; read typed values out of them with memcpy.
struct ARENABLOCK {
  std::uint16_t capacity;
  std::uint16_t used;
  ARENABLOCK* next;
};
inline constexpr std::uint16_t ARENAHEADER = 8;
inline constexpr std::uint16_t ARENAMIN = 256;
inline constexpr std::int16_t ARENALEVELS = 6;  // levels above 5 share level 5's chain

inline constexpr std::int16_t& ACTMEMPTR = PXCALLWORDS.actMemPtr;  // the current level; -1: none open
extern std::array<ARENABLOCK*, ARENALEVELS> MEMPTRS;

// Every public call opens a level and most release it untouched, so
// marking and the release of an empty level are inline; the release of a
// level that holds blocks is not.
inline void MARKM() {
  ++ACTMEMPTR;
  // Levels above the last share its chain, which stays as it is.
  if (ACTMEMPTR >= 0 && ACTMEMPTR < ARENALEVELS) MEMPTRS[static_cast<std::size_t>(ACTMEMPTR)] = nullptr;
}
// `size` zeroed bytes of the current level (level 0 is opened when none
// is); null for size 0. Raises 40 when a new arena block cannot be had.
void* GETM(std::uint16_t size);
// Gives back a level's chain of arena blocks and empties it.
void FREEARENACHAIN(ARENABLOCK*& first);
inline void POPM() {
  if (ACTMEMPTR < 0) return;
  if (ACTMEMPTR < ARENALEVELS) {
    ARENABLOCK*& chain = MEMPTRS[static_cast<std::size_t>(ACTMEMPTR)];
    if (chain != nullptr) FREEARENACHAIN(chain);
  }
  --ACTMEMPTR;
}
void POPMALL();
