// engine/index/keysync.h: putting cursors back on their place by key.
//
// A keyed table's cursor keeps the key of the record it stood on (saved by
// the records layer). When the table changed under it, or its blocks were
// dropped from the pool, the cursor is out of sync; before the next record
// operation on its handle it is put back on the record with that key, or
// on the closest one with 50 "Another user deleted record" when the record
// is gone. A secondary-index cursor and its table's cursor are kept on the
// same record through the table key that the index's records carry.
//
// Calls the key searches of this layer, the secondary-index entry
// (sxindex.h), the cursor movers, the place saving and the current-table
// globals. Installed as the records layer's restore and step-keeping
// upcalls and as the frame's re-synchronisation (core/upcalls.h).
#pragma once

#include <cstdint>

struct RCB;
struct TBUF;

// Puts the cursor on its saved key (the search for the closest record): 1
// when a record with that key is there.
std::int16_t RESTOREBYKEY(RCB* cursor);
// Both do nothing unless a maintained secondary index is current. ADJSXRCB
// puts the secondary-index cursor on the table cursor's record; ADJRCB puts
// the table cursor on the secondary-index cursor's record (record number 1,
// unmoved, when that cursor stands on none).
void ADJSXRCB();
void ADJRCB();
// Puts the table cursor on the record the current secondary-index cursor
// stands on, for an index of either kind; raises 122 when the index
// record's table key names no record of the table.
void SXSYNCRCB();
// Re-synchronises the entry's cursor (the secondary-index cursor when one
// is current): 0 when its saved record was found again, 3 when it is gone.
std::int16_t KEYSYNCTBL(TBUF* entry);
// 1, or 0 with 50 when the sync result says the record is gone (3) or the
// current table has no records left.
std::int16_t NOTDELETED(std::int16_t syncResult);
// The frame's step for an out-of-sync current cursor: 1 (with 50 set) when
// the operation must not run, else 0.
std::int16_t AREASYNC();
