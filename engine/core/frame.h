// engine/core/frame.h: the frame every public call runs in.
//
// Owns the entry and exit of the public calls (INITPXIF, EXITPXIF), the
// light state check (ISVALPXSTATE), the stack test, and the frame of
// record-level work (SAREAOP, reached through STUB_AREAOP of hooks.h).
// Calls the exception stack, errors, memory, the OS layer's handler steps
// and, for an out-of-sync cursor, the index layer's re-synchronisation
// (core/upcalls.h). Every public call of every layer enters and leaves
// through it; record-level work is handed to STUB_AREAOP.
//
// A record of an export makes some twenty public calls, so the common
// entry and exit are inline: the entry of a running engine, and the exit
// of a call that raised nothing, met no critical error, installed no
// handlers and took no scratch memory. Each rarer case is one test away,
// out of line, and takes every step of the entry or exit.
//
// The two full-frame kinds of public call use FULLFRAME:
//
//     PXCODE PXSOMETHING(...) {
//       return FULLFRAME(0, [&] { ...validate, then work... });
//     }
//
// The work runs behind the call's catch point PXCATCHPOINT, so an error raised
// anywhere below unwinds to it and the call returns the code.
#pragma once

#include <cstdint>
#include <utility>

#include "engine/core/errors.h"
#include "engine/core/exstack.h"
#include "engine/core/hooks.h"
#include "engine/core/memory.h"
#include "engine/core/oslayer.h"
#include "engine/core/px.h"
#include "engine/core/state.h"

// 1 when more than n bytes of stack are free, else code 127 and 0.
inline std::int16_t CKSTACK(std::uint16_t n) {
  if (OSCKSTK(n)) return 1;
  return SETPXERROR(PXERR_OUTOFSTACK);
}

// The state check's four codes cleared. Written field by field, as are
// the entry's notes and the exit's test: the compiler stores adjacent
// constants as one word by itself, and the hand-made word stores and
// loads these replaced paid nothing. A whole export of 1M records times
// the same either way (bench/run, alternating runs), though the exit's
// one-word test spared some 50 instructions a record; bench/micro
// CallFrame ran about 7 ns a call with them against under 4 without, a
// wide load of words just stored narrow having to wait.
inline void CLEARCALLCODES() {
  PX_ERROR_CODE = 0;
  HW_ERROR_CODE = 0;
  INT_ERROR_CODE = 0;
  PXREGD = 0;
}

// The light check of an engine that is not running: 78 (not started) or
// 79 (halted); a state that cannot be is internal error 79.
std::int16_t ISVALPXSTATENOTRUNNING();

// The light check: clears the codes; 1 when the engine is running, else 0
// with 78 (not started) or 79 (halted).
inline std::int16_t ISVALPXSTATE() {
  CLEARCALLCODES();
  if (ISAM_STATE == ISAM_RUNNING) return 1;
  return ISVALPXSTATENOTRUNNING();
}

// The notes of the current call that every framed entry starts afresh: no
// table close under way, no handlers installed, no descriptor dropped, no
// table being opened. Both entries below set them through this.
inline void SETCALLWORDS() {
  FROMCLOSE = 0;
  INSTINTHANDLERS = 0;
  DROPPEDRD = nullptr;
  ADDTBLRCB = nullptr;
}

// Every step of the entry, for any state: the exception stack emptied and
// the call's catch point pushed, a scratch level opened, the notes
// cleared, then the state, stack and memory checks behind the catch point
// (the state check can raise an internal error, and the caller has not
// yet entered its work).
std::int16_t INITPXIFFULL(std::int16_t flag);

// Entry of the full frame: 1 when the call may proceed, else 0 with the
// code set. The flag has no effect.
inline std::int16_t INITPXIF(std::int16_t flag) {
  // The common entry: a running engine, and no scratch level open, as
  // none is between calls.
  if (ACTMEMPTR != -1 || ISAM_STATE != ISAM_RUNNING) return INITPXIFFULL(flag);
  // The same steps as INITPXIFFULL, those whose tests cannot fail here
  // written out: the state check's codes cleared, the catch point pushed
  // on the emptied stack (PUSHEX), scratch level 0 opened, empty (MARKM).
  CLEARCALLCODES();
  STACKX = 1;
  EXSTACK[0] = &PXCATCHPOINT;
  ACTMEMPTR = 0;
  MEMPTRS[0] = nullptr;
  SETCALLWORDS();
  OSPRECLIENTCALL();
  // A running engine's checks cannot raise: no catch point is needed.
  return CKSTACK(1000) && CKMEM(2048);
}

// Every step of the exit: a critical error halting the engine, the
// handlers put back, every scratch level freed, the lowest pending
// exception cleared and the catch point popped, the hardware code winning.
PXCODE EXITPXIFFULL();

// Exit of the full frame; always paired with INITPXIF. Returns the code.
inline PXCODE EXITPXIF() {
  // Nothing to undo but the level INITPXIF opened and its catch point.
  if (INSTINTHANDLERS == 0 && STACKX == 1 && ACTMEMPTR == 0 && EXVECTOR == 0 && INT_ERROR_CODE == 0 &&
      MEMPTRS[0] == nullptr) [[likely]] {
    ACTMEMPTR = -1;
    STACKX = 0;
    if (HW_ERROR_CODE != 0) PX_ERROR_CODE = HW_ERROR_CODE;
    OSPOSTCLIENTCALL();
    return PX_ERROR_CODE;
  }
  return EXITPXIFFULL();
}

// Runs a record-level routine behind its own catch point and scratch level.
// When an error unwinds the routine, the result is 0 (no caller uses it).
std::int16_t SAREAOP(AREAROUTINE routine);

template <typename Work>
PXCODE FULLFRAME(std::int16_t flag, Work&& work) {
  if (INITPXIF(flag)) (void)EXTRY(PXCATCHPOINT, std::forward<Work>(work));
  return EXITPXIF();
}
