// engine/core/frame.h: the frame every public call runs in.
//
// Owns the entry and exit of the public calls (INITPXIF, EXITPXIF), the
// light state check (ISVALPXSTATE), the stack test, and the frame of
// record-level work (SAREAOP, reached through STUB_AREAOP of hooks.h).
// Calls the exception stack, errors, memory, the OS layer's handler steps
// and, for an out-of-sync cursor, the upcall of the cursor layer. Every
// public call of every layer enters and leaves through it; record-level
// work is handed to STUB_AREAOP.
//
// The two full-frame kinds of public call use FULLFRAME:
//
//     PXCODE PXSOMETHING(...) {
//       return FULLFRAME(0, [&] { ...validate, then work... });
//     }
//
// The work runs behind the call's catch point PXJMPBUF, so an error raised
// anywhere below unwinds to it and the call returns the code.
#pragma once

#include <cstdint>
#include <utility>

#include "engine/core/exstack.h"
#include "engine/core/hooks.h"
#include "engine/core/px.h"
#include "engine/core/state.h"

// Entry of the full frame: 1 when the call may proceed, else 0 with the
// code set. The flag has no effect.
std::int16_t INITPXIF(std::int16_t flag);
// Exit of the full frame; always paired with INITPXIF. Returns the code.
PXCODE EXITPXIF();
// The light check: clears the codes; 1 when the engine is running, else 0
// with 78 (not started) or 79 (halted).
std::int16_t ISVALPXSTATE();
// 1 when more than n bytes of stack are free, else code 127 and 0.
std::int16_t CKSTACK(std::uint16_t n);
// Runs a record-level routine behind its own catch point and scratch level.
// When an error unwinds the routine, the result is 0 (no caller uses it).
std::int16_t SAREAOP(AREAROUTINE routine);

template <typename Work>
PXCODE FULLFRAME(std::int16_t flag, Work&& work) {
  if (INITPXIF(flag)) (void)EXTRY(PXJMPBUF, std::forward<Work>(work));
  return EXITPXIF();
}
