// engine/records/recops.h: the record operations on the current table and
// the public record movers.
//
// Each operation runs inside the record-level frame (STUB_AREAOP) on the
// current table that handle validation set, and answers 1 when the call's
// error code is still 0. A refusal (empty table, end or start of the table,
// a number out of range) leaves the cursor where it was. The public movers
// PXRECFIRST, PXRECLAST, PXRECNEXT, PXRECPREV and PXRECGOTO (declared in
// core/px.h) share one wrapper: the call frame, the handle check, the
// operation.
//
// Calls the cursor movers, the place saving, the handle layer and the
// frame. Called by the public calls and by record buffers (GETREC).
#pragma once

#include <cstdint>

#include "engine/core/px.h"

struct RCB;

// The argument of the operation the wrapper runs: the record number of a
// PXRECGOTO, the destination of a record copy. (The system's _RECNUM and
// _RECPTR, each named for the operation that reads it: a leading
// underscore before a capital is reserved in C++, and RECPTR is the record
// buffers' call.)
extern RECORDNUMBER GOTORECNUM;
extern std::uint8_t* GETRECDEST;

// Goes to record n: the chain walk for an unkeyed table, the index walk for
// a keyed one (UPCALL_XDPT).
void HXDPT(RCB* cursor, RECORDNUMBER n);

std::int16_t FIRSTREC();
std::int16_t LASTREC();
std::int16_t NEXTREC();
std::int16_t PREVREC();
std::int16_t GOTOREC();  // to GOTORECNUM
// Copies the record the cursor is on to GETRECDEST; internal error 236 when
// the place holds none. Through a secondary-index handle the table cursor
// is first put on the index cursor's record (UPCALL_SXSYNCRCB).
std::int16_t GETREC();
