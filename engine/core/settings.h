// engine/core/settings.h: the settings a client may change before start-up.
//
// Owns the DEF* settings with their initial values and the three public
// calls that read and change them (PXSETDEFAULTS, PXGETDEFAULTS,
// PXSETHWHANDLER, declared in px.h). The start-up copies them into the
// limits in force (state.h). Plain globals; calls only the error codes and
// the engine state. Read by the start-up layer and by tests.
#pragma once

#include <cstdint>

extern std::int16_t DEFSWAPSIZE;    // block pool in KB: 32, 8 to 256, a multiple of 4
extern std::int16_t DEFMAXTABLES;   // table handles: 5, 1 to 64
extern std::int16_t DEFMAXRECBUFS;  // record buffers: 10, 1 to 128
extern std::int16_t DEFMAXLOCKS;    // locks: 32, 1 to 128
extern std::int16_t DEFMAXFILES;    // DOS file handles: 10, 2 to 255
extern char* DEFSORTTABLE;          // a sort-order image, or null: the built-in order
extern std::int16_t DEFHWHANDLER;   // 1: install the critical-error handler

// The pointer value with all bits set, which the settings calls use for
// "no sort table" (never dereferenced).
char* NOSORTTABLE();

// Puts every setting back to its initial value (tests, and nothing else).
void RESETDEFAULTS();
