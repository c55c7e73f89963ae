// engine/tables/descriptor.h: finding, loading, saving and releasing
// table descriptors.
//
// A descriptor is loaded the first time its file's full name is used and
// stays on the descriptor chain until it is forgotten (engine exit, table
// existence test) or killed; after its last handle is closed it is still
// found by name and its header is not read again. Loading a keyed table
// attaches its primary index and checks its stamp. The reason a load failed
// is left in REGFINDCODE; the caller decides whether to report it.
// Calls the names layer, the chains, the header format (storage/rd.h), the
// block pool's save, flush and file calls (storage/blockpool.h) and the
// OS layer, so it sits above the storage layer; asks the handle list
// whether a handle still holds a descriptor. CLOSEALL is the OS layer's way
// out of a handle shortage (UPCALL_CLOSEALL). Called by the handles, the
// table-operation checks (through STUB_REGFINDREL), table open, the
// information calls and the start-up.
#pragma once

#include <cstdint>

#include "engine/core/px.h"

struct RD;

// Why the last descriptor load failed.
extern PXCODE REGFINDCODE;

// The descriptor of the table name with extension DB, or null with
// REGFINDCODE set. STUB_REGFINDREL's default.
RD* FNDREL(const char* name);
// The descriptor of a full file name, found on the chain or loaded.
RD* RFIND(const char* fullName);
// Loads a descriptor from the file already open as `handle`; on failure
// the handle is closed and the result is null with REGFINDCODE set.
RD* RFIND1(std::int16_t handle, const char* fullName);
// Loads the descriptor of a table named by host path (any length and
// characters, relative to the working directory or absolute), read only:
// its file and its primary index are opened for reading, and nothing of
// either is ever written (RDREADONLY). Never found on the chain by a DOS
// name, and never shared: each call loads its own. A keyed table's primary
// index is the file beside it with the same stem and the extension PX in
// any letter case; when there is none, the table is loaded unkeyed with
// its header's key count kept, and *indexMissing is 1 (else 0). Null with
// REGFINDCODE set as for FNDREL: 120 when the file cannot be opened, 6 or
// 130 for its header, 7, 8, 13 or the open's code for its index.
RD* RFINDHOST(const char* hostPath, std::int16_t* indexMissing);
// INRDCHAIN of the table name with extension DB, canonicalised.
RD* ISONCHAIN(const char* name);
void LINKRD(RD* rd);

// Saves every descriptor on the chain and closes its files, in chain order.
void SAVEALL();
// Closes the file of every descriptor on the chain and of its primary
// index, without saving; the files are reopened on demand.
void CLOSEALL();
// Saves the descriptor, then releases it with its primary index and its
// secondary indexes (those still referenced stay).
void RFORGET(RD* rd);
// RFORGET without the save: for a descriptor loaded only to be looked at,
// which must leave its files as they are.
void RFORGETNOSAVE(RD* rd);
// RFORGET of every descriptor on the chain. One whose save fails is
// released unsaved, and the others are still forgotten; the first error
// is left in PX_ERROR_CODE.
void RFORGALL();
// Frees the descriptor unless a cursor or a table handle uses it; its
// primary index is left alone. RFREE1 first does the same to the primary
// index of an indexed table.
void RFREE(RD* rd);
void RFREE1(RD* rd);
// Deletes a table's files: flushes, kills the primary index the same way,
// closes, deletes the file unless it was never created, frees.
void RKILL(RD* rd);
