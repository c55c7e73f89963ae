// engine/tablecalls/tblopen.h: opening and closing tables.
//
// Owns the public PXTBLOPEN, PXTBLCLOSE and PXSAVE (declared in px.h), the
// frameless open and close they are built on, the handle list's creation
// and release, the close of every table at engine exit, and the sync
// routines through which a change made through one handle adjusts the
// cursors of the other handles on the same table. Sits above the records
// layer: calls the table checks, the handle list, the descriptor layer,
// the block pool's save, and the cursor and record-buffer layers. Reaches
// the secondary-index open of the index layer through UPCALL_OPENINDEX.
// Called by the start-up layer, the information calls and clients.
#pragma once

#include <cstdint>

#include "engine/core/px.h"

struct RCB;
struct RD;
struct TBUF;

// The open and close without the call frame. INTPXOPEN does not open a
// secondary index; INTPXCLOSE with force skips both drive tests.
PXCODE INTPXOPEN(char* name, TABLEHANDLE* th, PXINT16 indexId, PXINT16 saveEveryChange);
PXCODE INTPXCLOSE(TABLEHANDLE th, std::int16_t force);
// The open after the checks, on a descriptor already loaded (a table named
// by host path): a handle with index id 0, its cursor placed on record 1.
// A read-only table gets no secondary-index cursors. On failure the handle
// is not taken and the descriptor is left to the caller.
PXCODE INTPXOPENRD(RD* rd, TABLEHANDLE* th);
// A read-only descriptor goes with its last handle: nothing of it was
// written, and its blocks, its index and its file are released (RFORGET).
// The close of such a handle does this instead of the save.
void FORGETREADONLY(RD* rd);

// The handle list: MAXTABLES zeroed entries at engine start (raises 40
// when memory is short); released, and the pointer null, at engine exit.
void INITFHLIST();
void EXITFHLIST();
// Closes every open handle, slot 0 first, with force; nothing when there
// is no handle list. A close that fails does not stop the others; the
// first error is left in PX_ERROR_CODE.
void TBLCLOSEALL();

// The sync routines, chosen at open: for a keyed table, an unkeyed table,
// and a handle opened on a secondary index.
void FNSYNCINDEX(TBUF* entry, std::int16_t operation, std::int32_t recNum, std::uint16_t block1,
                 std::uint16_t block2);
void FNSYNCHEAP(TBUF* entry, std::int16_t operation, std::int32_t recNum, std::uint16_t block1,
                std::uint16_t block2);
void FNSYNCSECINDEX(TBUF* entry, std::int16_t operation, std::int32_t recNum, std::uint16_t block1,
                    std::uint16_t block2);
// Operation codes of a change.
inline constexpr std::int16_t SYNC_KEYEDCHANGE = 1;
inline constexpr std::int16_t SYNC_REWRITTEN = 2;
inline constexpr std::int16_t SYNC_REMOVED = 3;
inline constexpr std::int16_t SYNC_INSERTED = 4;
// After a change through the current handle: the sync routine of every
// other entry on the current table, in slot order.
void UPDATENOTIFY(std::int16_t operation, std::int32_t recNum, std::uint16_t block1,
                  std::uint16_t block2);
