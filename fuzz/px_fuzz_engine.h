// Shared ground of the .DB fuzz targets: the engine state a table open
// runs in, and the input's files in the process's own directory
// (fuzz/workdir.h), named on drive C: by their absolute path. Every call
// leaves the engine as it found it: nothing loaded, no DOS handle open, no
// pool. A handle left open aborts the run.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/catalogue/chains.h"
#include "engine/catalogue/charorder.h"
#include "engine/tables/descriptor.h"
#include "engine/catalogue/names.h"
#include "engine/core/errors.h"
#include "engine/core/exstack.h"
#include "engine/core/frame.h"
#include "engine/core/memory.h"
#include "engine/core/oslayer.h"
#include "engine/core/state.h"
#include "engine/core/upcalls.h"
#include "engine/storage/blockpool.h"
#include "engine/storage/rd.h"
#include "fuzz/workdir.h"
#include "tests/support/caught.h"

namespace pxfuzz {

inline constexpr std::int16_t HANDLES = 20;

inline bool HaveWorkDir() { return fuzzdir::HaveWorkDir(); }

inline bool WriteFile(const char* name, const std::uint8_t* data, std::size_t size) {
  return fuzzdir::WriteFile(name, data, size);
}

inline void RemoveFile(const char* name) { fuzzdir::RemoveFile(name); }

// The work directory's name on drive C:, whose root is the host's root.
inline std::string DosDir() {
  std::string dos = fuzzdir::WorkDir();
  for (char& c : dos) {
    if (c == '/') c = '\\';
  }
  return dos;
}

// The engine codes of a run's steps, on stderr when PXFUZZ_TRACE is set:
// for replaying one input by hand.
template <typename... Args>
void Trace(const char* format, Args... args) {
  if (std::getenv("PXFUZZ_TRACE") == nullptr) return;
  std::fprintf(stderr, format, args...);
  std::fputc('\n', stderr);
}

// The state the engine's start-up leaves: running, a handle budget, the
// upcalls of the names and descriptor layers, a pool of `slots` slots.
inline void StartEngine(std::int16_t slots) {
  POPMALL();
  EXINIT();
  PX_ERROR_CODE = HW_ERROR_CODE = INT_ERROR_CODE = 0;
  ISAMRDCHAIN = nullptr;
  ISAMRCBCHAIN = nullptr;
  REGFINDCODE = 0;
  SORTSIG = 0;
  MINSLOTS = 0;
  OSINIT(HANDLES);
  UPCALL_REALNAME = REALNAME;
  UPCALL_CLOSEALL = CLOSEALL;
  ISAM_STATE = ISAM_RUNNING;
  if (Caught([slots] { SWAPINIT(slots); }) != 0) std::abort();
}

// Forgets every descriptor, as the engine's exit does, and checks that
// nothing stayed behind: a descriptor left on the chain or an open handle
// is a leak of the layers under test.
//
// After an internal error (for example 203, a block to be written that is
// not in the pool, which a header's counters can bring about) the engine is
// halted and saving the same blocks would stop it again: their blocks are
// dropped first, as a restart after the halt must.
inline void DropAllBlocks() {
  for (RD* p = ISAMRDCHAIN; p != nullptr; p = p->nextRd) {
    RFLUSH(p);
    if (p->indexRd != nullptr) RFLUSH(p->indexRd);
  }
}

inline void StopEngine() {
  ISAMRCBCHAIN = nullptr;
  if (ISAM_STATE == ISAM_HALTED) DropAllBlocks();
  std::int16_t caught = Caught([] { RFORGALL(); });
  if (ISAM_STATE == ISAM_HALTED) {
    // The save of the forget itself met the internal error.
    DropAllBlocks();
    caught = Caught([] { RFORGALL(); });
  }
  if (ISAMRDCHAIN != nullptr || AVAILHANDLES != HANDLES) {
    std::fprintf(stderr, "descriptor or DOS handle left after RFORGALL (caught %d, code %d, handles %d)\n",
                 caught, PX_ERROR_CODE, AVAILHANDLES);
    std::abort();
  }
  SWAPFREE();
  POPMALL();
  ISAM_STATE = ISAM_NOTSTARTED;
}

// The full name of table FZ in the work directory.
inline const char* TableName() {
  static const std::string full = [] {
    std::array<char, NAMEBUFSIZE> out{};
    return VALTBLNAME((DosDir() + "\\FZ").c_str(), out.data()) == 1 ? std::string(out.data()) : std::string();
  }();
  return full.c_str();
}

}  // namespace pxfuzz
