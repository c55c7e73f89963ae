// engine/index/keysearch.h: the key and field searches and their state.
//
// A keyed table is searched through its primary index: the descent gives
// the data block where the key belongs and the number of its first record,
// and a short forward scan from there finds the record. A table without an
// index (or a field other than the first key field) is scanned from its
// start, unless a secondary index can serve the search through the hooks
// of the secondary-index module (null after start-up: the scans serve).
// A search that fails puts the cursor back where it stood, or, asked for
// the closest record, leaves it on the first record above the value (the
// last record when the search ran to the end).
//
// The search state is engine-wide; it keeps the arguments and results of
// the last search until the next one.
//
// Calls the descents and entries of this layer, the cursor movers, the
// saved place, the place saving of the records layer, the current-table
// globals, the hooks, the frame (STUB_AREAOP), scratch memory and the
// exception stack. Called by the place restoring and the secondary-index
// open of this layer, and by the engine's record positioning.
#pragma once

#include <cstdint>

#include "engine/core/px.h"

struct RCB;

// The search state.
extern std::int16_t BEGINCODE;    // 1 from the first record, 2 from the one after the current
extern const void* VALUE;         // the value searched for
extern FIELDHANDLE FIELDNO;       // the field FINDFIELD searches
extern std::int16_t SIZE;         // the length of LOCATEVALUE's value
extern std::int16_t SRCHSAVEPOS;  // 1: a failed search puts the cursor back; 0: closest record
extern std::int16_t XCOMPRESULT;  // the comparison a keyed search stopped on; -1 none
extern std::int16_t PXFOUND;      // 1: the last search found its value
extern std::int16_t PXREACHEDEOF; // 1: XCOMPRESULT was below 0 after the last search

// The first record number a search from this start code may accept: 1 for
// code 1, the cursor's own for code 0, the one after it otherwise.
RECORDNUMBER RECNUMFORFIND(const RCB* cursor, std::int16_t startCode);
// The keyed search: 1 when a record equal to the key over `length` was
// found; the cursor is left one record past the record that stopped the
// search (the end of the table when none did).
std::int16_t XFIND(RCB* cursor, const std::uint8_t* key, std::uint16_t length, std::int16_t startCode);
// The common key search: XFIND on a keyed table, a secondary index or the
// forward scan otherwise; then the cursor stands on the record found, or
// is put back (save flag 1) or left on the closest record (0).
std::int16_t KEYSEARCH(RCB* cursor, const std::uint8_t* key, std::uint16_t length, std::int16_t startCode,
                       std::int16_t saveFlag);
// The whole-key search from the first record; a failure puts the cursor
// back (FINDKEY) or leaves it on the closest record (FINDKEYN).
std::int16_t FINDKEY(RCB* cursor, const std::uint8_t* key);
std::int16_t FINDKEYN(RCB* cursor, const std::uint8_t* key);

// Searches the leading `length` bytes of the current table's records (1 up
// to the record size; else 33) under the record-level frame.
std::int16_t LOCATEVALUE(const void* value, std::int16_t length, std::int16_t startCode, std::int16_t saveFlag);
// Searches field `field` of the current table for the value (the field's
// width of bytes) under the record-level frame. 33 for a closest-record
// search that does not start at the first record, or a scan of another
// field than the current secondary index's; 75 for a field the table does
// not have. An error on the way puts the cursor back first (save flag 1).
std::int16_t FINDFIELD(const void* value, std::int16_t startCode, FIELDHANDLE field, std::int16_t saveFlag);

// The searches without any index, from the start the code names (1 the
// first record, 2 past the current one, else where the cursor is): 1 when
// a record's leading bytes (or the field's bytes) equal the value, the
// cursor one past it; 0 at the end of the table or when the engine's
// abort check reports. The field scan polls for pending exceptions.
std::int16_t SEQKEYSCAN(RCB* cursor, const std::uint8_t* key, std::uint16_t length, std::int16_t startCode);
std::int16_t SEQFIELDSCAN(RCB* cursor, const std::uint8_t* value, FIELDHANDLE field, std::int16_t startCode);
