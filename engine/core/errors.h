// engine/core/errors.h: error codes of the current call, their texts, and
// the raising functions.
//
// Owns PX_ERROR_CODE, HW_ERROR_CODE, INT_ERROR_CODE and ERRFILE, the
// message table behind PXERRMSG, and the three ways a failure travels:
// SETPXERROR (a check returns 0 and its callers stop one by one), PXERROR
// (an engine error unwinds to the nearest catch point) and INTERNERR (an
// internal error halts the engine, then unwinds). Calls the exception stack
// (exstack.h), the engine state (state.h), the hook table (hooks.h) and,
// for the halting clean-up, the upcalls the upper layers install
// (upcalls.h). Every layer of the engine reports failures through it;
// PXERRMSG is public.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/callwords.h"
#include "engine/core/px.h"

inline constexpr PXCODE& PX_ERROR_CODE = PXCALLWORDS.pxErrorCode;    // the code the current public call returns
inline constexpr PXCODE& HW_ERROR_CODE = PXCALLWORDS.hwErrorCode;    // a code that wins at the end of the call
inline constexpr PXCODE& INT_ERROR_CODE = PXCALLWORDS.intErrorCode;  // a DOS critical error happened during the call

// The file named by the last INTERNFERR; nothing reads it.
inline constexpr std::size_t ERRFILESIZE = 79;
extern std::array<char, ERRFILESIZE> ERRFILE;

// The message table: ERRMAP maps codes 0 to 136 onto slots of MESSAGES,
// -1 marking an undefined code.
inline constexpr std::int16_t ERRMAPSIZE = 137;
inline constexpr std::size_t MESSAGESLOTS = 82;
// A slot holds its text whole with the NUL: the longest, 134's, needs 62
// bytes, so the slots are 64 wide rather than the 60 the internal-error
// text keeps.
inline constexpr std::size_t MESSAGESIZE = 64;
inline constexpr std::size_t INTERRORSIZE = 60;
extern const std::array<std::int16_t, ERRMAPSIZE> ERRMAP;
extern const std::array<std::array<char, MESSAGESIZE>, MESSAGESLOTS> MESSAGES;
// The shared text of the internal-error numbers 200 to 250; PXERRMSG writes
// the number into it at offset INTERRORNUMAT, so each such call overwrites
// the text the previous one returned.
inline constexpr std::size_t INTERRORNUMAT = 25;
extern std::array<char, INTERRORSIZE> INTERROR;
extern const char UNDEF[];  // "Undefined errorcode"

// Sets PX_ERROR_CODE; returns 0 so that a check can hand it straight back.
std::int16_t SETPXERROR(PXCODE code);
// Raises an engine error: sets the code and unwinds to the nearest catch point.
[[noreturn]] void PXERROR(PXCODE code);
// Raises an internal error: halts the engine (INTERR), then unwinds.
[[noreturn]] void INTERNERR(PXCODE code);
// The same, keeping the file's name in ERRFILE first.
[[noreturn]] void INTERNFERR(const char* fileName, PXCODE code);
// The halting part of an internal error, without unwinding: records the
// code in PX_ERROR_CODE and HW_ERROR_CODE, moves the engine to state 2 and
// releases everything that exists. A second internal error changes nothing.
void INTERR(PXCODE code);

// A fault of the exception stack itself (232 empty, 234 overflow): the
// usual halting path needs the stack, so the code is recorded and the
// program stops. The engine's own nesting never gets here.
[[noreturn]] void EXFATAL(PXCODE code);
