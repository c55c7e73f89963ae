// engine/core/upcalls.h: every door from a lower layer up to a higher one.
//
// No layer calls upward by name. Where an algorithm of a lower layer has to
// run a step that belongs to a layer above (closing all table files when
// the DOS handles run out, the halting clean-up of an internal error, a
// walk of the primary index, the re-synchronisation of a cursor before
// record-level work), it calls through one of these pointers. They are
// grouped by the layer that calls them; each says whose step it is, who
// calls it and what happens while it is null. The start-up
// (INSTALLUPCALLS) installs every one before the engine runs; nothing else
// in the engine sets them, and tools/check_layers.py refuses a pointer of
// this kind declared anywhere else. Tests set the ones their layer needs.
// A null pointer means that the layer above, and so anything it could have
// to do, is not there: the caller takes the fallback named with it.
//
// Also the note whether some cursor may be out of sync, which decides
// whether the frame asks the index layer's re-synchronisation at all.
#pragma once

#include <cstdint>

#include "engine/core/px.h"

struct RCB;

// --- Called by the core ------------------------------------------------

// The catalogue's REALNAME: the full name of a table file, for UNLINK2.
// Null: UNLINK2 deletes the name as given, which the host resolves against
// the working directory just as the full name would be.
extern void (*UPCALL_REALNAME)(char* destination, const char* source);

// The tables layer's CLOSEALL: closes the DOS file of every loaded table
// and primary index without saving (they are reopened on demand). Called
// by CLOSEALLHANDLES when the OS layer runs out of handles. Null: nothing
// is closed, and the open that needed the handle fails.
extern void (*UPCALL_CLOSEALL)();

// The records layer's RCLOSE. INTERR closes with it the cursor of a table
// whose open was in progress (ADDTBLRCB). Null: the cursor is left.
extern void (*UPCALL_RCLOSE)(RCB* cursor);

// The index layer's AREASYNC, SAREAOP's step for a current cursor whose
// lostBlock flag is set: puts it back on its saved record (KEYSYNCTBL) and
// checks it is still there (NOTDELETED). Returns 1, with code 50 set, when
// the record is gone or the table is now empty, so that the routine must
// not run; else 0. Null: the routine runs on the cursor as it stands.
extern std::int16_t (*UPCALL_AREASYNC)();

// The start-up's EXITISAMSTATE: closes every table and releases
// everything. INTERR runs it with flag 1. Null: nothing is released.
extern PXCODE (*UPCALL_EXITISAMSTATE)(std::int16_t flag);

// --- Called by the records layer ---------------------------------------

// The index layer's XDPT: goes to record n of a keyed table by its primary
// index. Called by HXDPT. Null: HXDPT walks the chain for every table.
extern void (*UPCALL_XDPT)(RCB* cursor, RECORDNUMBER n);

// The index layer's RESTOREBYKEY: puts the cursor on its saved key, 1
// found, 0 not. Called by SXCURSORRESTORE. Null: the saved key is found
// again by walking the table's chain and comparing keys.
extern std::int16_t (*UPCALL_SXCURSORRESTORE)(RCB* cursor);

// The index layer's ADJSXRCB: brings the cursor of a maintained secondary
// index in step with the table's cursor before the place is saved. Called
// by MCURSORSAVE. Null: there is no secondary-index cursor to keep in step.
extern void (*UPCALL_ADJSXRCB)();

// The index layer's SXSYNCRCB: puts the table cursor on the record the
// current secondary-index cursor stands on, raising 122 when the index
// record names none. Called by GETREC for a copy through an index handle.
// Null: the copy is of the table cursor's own record.
extern void (*UPCALL_SXSYNCRCB)();

// --- Called by the table calls -----------------------------------------

// The index layer's INTPXOPENINDEX: opens the secondary index on the named
// field of the open table and stores its handle. Called by PXTBLOPEN with
// an index field. Null: such an open fails with 121.
extern PXCODE (*UPCALL_OPENINDEX)(TABLEHANDLE th, const char* fieldName, TABLEHANDLE* sxHandle);

// --- Whether some cursor may be out of sync ----------------------------

// The note lets SAREAOP skip UPCALL_AREASYNC while no cursor is out of
// sync. It is owned here and reached only through the three calls below:
// whatever sets a cursor's lostBlock flag marks it (MARKLOSTBLOCK), the
// re-synchronisation clears it when it finds every cursor in sync, and it
// is marked at start and wherever it is not known.
class CURSORSYNCNOTE {
  static inline bool mayBeLost = true;
  friend void MARKCURSORLOST();
  friend void MARKCURSORSINSYNC();
  friend bool CURSORMAYBELOST();
};
// Some cursor may have lost its place.
inline void MARKCURSORLOST() { CURSORSYNCNOTE::mayBeLost = true; }
// Every open cursor is in sync.
inline void MARKCURSORSINSYNC() { CURSORSYNCNOTE::mayBeLost = false; }
inline bool CURSORMAYBELOST() { return CURSORSYNCNOTE::mayBeLost; }
