// engine/index/sxindex.h: opening a table on a secondary index, and the
// least of the secondary-index machinery that this open and the searches
// need.
//
// A secondary index of a table on field n is a keyed table of its own (file
// type 3, or 5 when it is maintained with the table) named like the table
// with the extension X and two hexadecimal digits of n; its records hold
// the field's value followed by the table's key, and its header names the
// field (byte 0x15) and carries the table's change stamp (byte 0x2f). How
// such files are built and kept up is table modification, which this
// engine does not have; here they are only found, checked, opened and
// walked. The search hooks this module installs take the searches that do
// not need an index.
//
// Calls the descriptor layer, the descriptor queries, the handle layer,
// the cursor movers, the place saving, the hooks and the key searches of
// this layer. Called through the table open's UPCALL_OPENINDEX (installed
// by the start-up) and by the field search.
#pragma once

#include <cstdint>

#include "engine/core/px.h"

struct RD;

// 1 when a secondary index of the table on that field is loaded.
bool HASSX(const RD* table, FIELDHANDLE field);
// The secondary-index entry of a table record: the field's bytes, then the
// table's key.
void MAKESXTUP(std::uint8_t* dst, const RD* table, FIELDHANDLE field, const std::uint8_t* record);

// Installs the secondary-index search hooks (PTR_SXFIND,
// PTR_SXFINDRANGEFIELD, PTR_USEFULSX); run whenever a secondary index is
// opened.
void STUB_INIT_SX();

// Opens the open table `th` on the secondary index of the named field and
// stores the secondary-index handle; the error code: 74 for a field the
// table does not have, 121 when the index file is missing, 122 when it
// cannot be read as a secondary index of this table, 96 when it is out of
// date. A failure leaves nothing open of the index.
PXCODE INTPXOPENINDEX(TABLEHANDLE th, const char* fieldName, TABLEHANDLE* sxHandle);
