// engine/core/exstack.h: the exception stack.
//
// Owns the stack of catch points that raised errors unwind to, and the set
// of pending exceptions. A catch point is a C++ try block: the code that
// "sets" one pushes it, runs its work through EXTRY, and pops it again in
// every case:
//
//     CATCHPOINT here{};
//     PUSHEX(&here);
//     if (EXTRY(here, [&] { ...work... }) != 0) { ...the unwound path... }
//     POPEX();
//
// CHECKEX unwinds by throwing EXUNWIND. The top entry of the stack is always
// the innermost live try block, because every catch point is pushed just
// before its EXTRY and popped just after it; the destructors of the frames
// in between run as the exception passes. Every public call pushes and pops
// at least once, so the push and the pop are inline here. Calls only
// errors.h (to record the internal errors 232 and 234). Called by the
// frame, the raising functions of errors.h and any layer that must clean up
// on the way out.
#pragma once

#include <array>
#include <cstdint>
#include <new>
#include <utility>

#include "engine/core/callwords.h"
#include "engine/core/errors.h"

// A catch point. It carries nothing: the try block of EXTRY is the place
// unwound to, and the stack holds the catch point's address only so that
// the count of nested catch points stays exactly as the engine keeps it,
// and an unwinding knows which try block it is aimed at.
struct CATCHPOINT {};

// What CHECKEX throws: the catch point it was aimed at and the value the
// catch point receives (the lowest pending exception, never 0).
struct EXUNWIND {
  CATCHPOINT* target;
  std::int16_t value;
};

// Exception numbers.
inline constexpr std::int16_t EX_OBSOLETE = 1;   // a buffered block was changed by another user
inline constexpr std::int16_t EX_LOWDISK = 4;    // low disk space
inline constexpr std::int16_t EX_INTERNAL = 6;   // an internal error
inline constexpr std::int16_t EX_ENGINE = 7;     // an engine error

inline constexpr std::int16_t EXSTACKSIZE = 10;
extern std::array<CATCHPOINT*, EXSTACKSIZE> EXSTACK;
inline constexpr std::int16_t& STACKX = PXCALLWORDS.stackX;      // entries in use, 0 to 10
inline constexpr std::uint16_t& EXVECTOR = PXCALLWORDS.exVector;  // bit n set: exception n pending

void EXINIT();
// An eleventh entry is internal error 234 (recorded, then the program stops:
// the engine's own nesting never gets there).
inline void PUSHEX(CATCHPOINT* cp) {
  // INTERR itself needs a stack entry, so an overflow cannot run the usual
  // halting path: record it and stop.
  if (STACKX < 0 || STACKX >= EXSTACKSIZE) EXFATAL(234);
  EXSTACK[static_cast<std::size_t>(STACKX)] = cp;
  ++STACKX;
}
inline void POPEX() {
  if (STACKX > 0) --STACKX;
  if (STACKX < 0) EXFATAL(234);
}
void POPANDRESETCURREX();
// Unwinds to the top catch point when an exception is pending; with an
// empty stack that is internal error 232 (recorded, then the program stops).
void CHECKEX();
void SETEX(std::int16_t n);
void RESETEX(std::int16_t n);
// The lowest pending exception of 1 to 7, or 0.
std::int16_t POLLEX();
// As POLLEX, but 0 when the lowest pending exception is low disk space.
std::int16_t EXNOTLOWDISK();

// A host allocation that failed inside the standard library (a name
// string, a directory listing) arrives as std::bad_alloc; the catch point
// takes it as engine error 40 raised at that place. Returns the value the
// catch point receives.
std::int16_t EXFROMBADALLOC();

// Runs work() behind the catch point `cp`, which the caller has pushed.
// Returns 0 when work() ran to its end, else the value CHECKEX handed over.
template <typename Work>
std::int16_t EXTRY(CATCHPOINT& cp, Work&& work) {
  (void)cp;  // named for the reader: the catch point this try block stands for
  try {
    work();
    return 0;
  } catch (const EXUNWIND& unwind) {
    return unwind.value;
  } catch (const std::bad_alloc&) {
    return EXFROMBADALLOC();
  }
}

// Runs work() behind a catch point of its own and clears what it caught:
// for clean-up that must go on past a failure. Returns 0, or the value
// caught; the failure's code stays in PX_ERROR_CODE.
template <typename Work>
std::int16_t EXCONTAIN(Work&& work) {
  CATCHPOINT local{};
  PUSHEX(&local);
  std::int16_t caught = EXTRY(local, std::forward<Work>(work));
  if (caught != 0) RESETEX(caught);
  POPEX();
  return caught;
}
