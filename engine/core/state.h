// engine/core/state.h: the engine's global state.
//
// Owns whether the engine runs, the limits in force and the per-call notes
// that every layer reads or writes. Plain data only: this header calls
// nothing and may be included by every layer. The error codes of the current
// call live in errors.h, the exception stack in exstack.h.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/callwords.h"
#include "engine/core/exstack.h"

struct RCB;  // a cursor (catalogue/rcb.h)
struct RD;   // a table descriptor (catalogue/rdlayout.h)

// ISAM_STATE values.
inline constexpr std::int16_t ISAM_NOTSTARTED = 0;
inline constexpr std::int16_t ISAM_RUNNING = 1;
inline constexpr std::int16_t ISAM_HALTED = 2;  // by an internal error, until the next start-up

extern std::int16_t ISAM_STATE;
extern std::int16_t NET_STATE;  // 0 not started, 1 single-user, 2 on a network

// The limits in force, copied from the settings at start-up.
extern std::int16_t MAXTABLES;   // 5 until a start-up says otherwise; 1 to 64
extern std::int16_t MAXRECBUFS;  // 10
extern std::int16_t MAXLOCKS;    // 32
extern std::int16_t HWHANDLER;   // 1: install the critical-error handler during calls
extern std::int16_t NUMSLOTS;    // block pool size in 1 KB slots

// DOS file handles the engine may still open (the OS layer keeps it).
extern std::int16_t AVAILHANDLES;

extern std::int16_t NETTYPE;  // always 0: no network here
inline constexpr std::size_t NETDIRSIZE = 79;
extern std::array<char, NETDIRSIZE> NETDIR;  // empty here

// The catch point of the current public call.
extern CATCHPOINT PXCATCHPOINT;

// The DOS handlers are installed for the current call.
inline constexpr std::int16_t& INSTINTHANDLERS = PXCALLWORDS.instIntHandlers;

// Per-call notes of the table code, cleared at every framed entry.
inline constexpr std::int16_t& FROMCLOSE = PXCALLWORDS.fromClose;  // a table close is in progress
inline constexpr RCB*& ADDTBLRCB = PXCALLWORDS.addTblRcb;          // the cursor of a table being opened
inline constexpr RD*& DROPPEDRD = PXCALLWORDS.droppedRd;           // a descriptor dropped during the call

// A flag of the multi-user module, cleared by every state check.
inline constexpr std::int16_t& PXREGD = PXCALLWORDS.pxRegd;
