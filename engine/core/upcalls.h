// engine/core/upcalls.h: work of the upper layers that the core must start.
//
// The core never calls upward by name. Where one of its algorithms has to
// run a step that belongs to a layer above (closing all table files when
// the DOS handles run out, the halting clean-up of an internal error, the
// re-synchronisation of a cursor before record-level work), it calls
// through one of these pointers. The layer that owns the step installs it;
// the engine's start-up installs them all before the engine runs. A null
// pointer means that the layer, and so anything it could have to clean up,
// does not exist: the step is skipped. Only the core calls through them;
// only the layer named with each pointer, its tests and the start-up set it.
#pragma once

#include <cstdint>

#include "engine/core/px.h"

struct RCB;

// CLOSEALL of the descriptor layer: closes the DOS file of every loaded
// table and primary index without saving (they are reopened on demand).
// Used by CLOSEALLHANDLES when the OS layer runs out of handles.
extern void (*UPCALL_CLOSEALL)();

// RCLOSE of the cursor layer. INTERR closes the cursor of a table whose
// open was in progress (ADDTBLRCB) with it.
extern void (*UPCALL_RCLOSE)(RCB* cursor);

// EXITISAMSTATE of the start-up layer: closes every table and releases
// everything. INTERR runs it with flag 1.
extern PXCODE (*UPCALL_EXITISAMSTATE)(std::int16_t flag);

// SAREAOP's step for a current cursor whose lostBlock flag is set: puts it
// back on its saved record (KEYSYNCTBL) and checks it is still there
// (NOTDELETED). Returns 1, with code 50 set, when the record is gone or the
// table is now empty, so that the routine must not run; else 0.
extern std::int16_t (*UPCALL_AREASYNC)();
// 0 only while no cursor is out of sync, so that SAREAOP need not ask the
// upcall above: whatever sets a cursor's lostBlock flag sets it to 1, and
// the upcall sets it to 0 when it finds every cursor in sync. 1 at start,
// and wherever it is not known.
extern std::int16_t CURSORSOUTOFSYNC;

// REALNAME of the names layer: the full name of a table file, used by
// UNLINK2. Without it UNLINK2 deletes the name as given, which the host
// resolves against the working directory just as the full name would be.
extern void (*UPCALL_REALNAME)(char* destination, const char* source);
