// engine/records/cursor.h: opening and closing cursors, and moving them
// through a table's chain of data blocks.
//
// A cursor stands in one block of the chain (pinned in the block pool) at a
// place between its records; moving inside a block is a pointer step,
// crossing into the next or previous block is one pool look-up. The counting
// movers (D...) keep the cursor's record number. Every walk along a chain is
// bounded by the table's block count: a chain that loops or runs past its
// ends is refused with 6 "Table is corrupted", and so is a cursor found
// without a block (after a refused block read).
//
// Calls the block pool (storage/blockpool.h), the header accessors, the
// cursor structure and chain and the descriptor queries of the catalogue.
// Called by the record operations, the place saving, table open and close,
// and the index.
#pragma once

#include <cstdint>

#include "engine/catalogue/rcb.h"
#include "engine/core/px.h"

struct RD;

// A new cursor over the descriptor, on the cursor chain, with a cursor on
// the primary index for a keyed table. A table without any block gets its
// first, empty one, and the cursor stands in it; otherwise the cursor has
// no place yet. A read-only table without a block gets none: its cursor
// never has a block, TOFIRST and TOLAST leave it so and ATTABLEEND answers
// 1 (such a table counting records is refused with 6). Raises 40 when
// memory is short.
RCB* ROPEN(RD* rd);
// Takes the cursor off the chain, closes its index cursor, drops its pin
// and releases it with its buffers. Null is accepted.
void RCLOSE(RCB* cursor);

// The first block current, the place before its first record.
void TOFIRST(RCB* cursor);
void DTOFIRST(RCB* cursor);  // TOFIRST, record number 1
// The last block current, the place behind its last record.
void TOLAST(RCB* cursor);
// TOLAST, record number numRecords + 1; a count of 2^31 - 1, which has
// no number after it, is refused as a corrupted table.
void DTOLAST(RCB* cursor);

// The record at the place, then one record forward; null at the end of the
// table (the cursor does not move).
std::uint8_t* PTNEXT(RCB* cursor);
std::uint8_t* DPTNEXT(RCB* cursor);
// One record back, then the record at the new place; null at the start.
std::uint8_t* PTPREV(RCB* cursor);
std::uint8_t* DPTPREV(RCB* cursor);
// Steps until the record number is n (1 to numRecords + 1).
void DPT(RCB* cursor, RECORDNUMBER n);

// 1 when the place is on a record of the cursor's block (not behind its
// last one), where the record under the cursor needs no step.
inline bool ONBLOCKRECORD(const RCB* cursor) {
  return cursor->block != nullptr && cursor->currRec >= cursor->firstRec && cursor->currRec <= cursor->lastRec;
}
// The record the cursor is on without moving it (a place behind a block's
// last record becomes the next block's first); null at the end.
std::uint8_t* CURRTPTRSTEP(RCB* cursor);
inline std::uint8_t* CURRTPTR(RCB* cursor) {
  // On a record of the block a step forward and back would come back to it.
  if (ONBLOCKRECORD(cursor)) [[likely]]
    return cursor->currRec;
  return CURRTPTRSTEP(cursor);
}
// 1 when the place is behind the table's last record: nothing is there.
std::int16_t ATTABLEEND(const RCB* cursor);
