// engine/index/xdpt.h: going to a record by its number through the index.
//
// The counts in the index entries make the place of any record computable
// from the tree: at each level the walk skips the entries whose records
// lie before the wanted one, so it reads one index block per level and
// then the one data block that holds the record, and no record before it.
//
// Calls the index entries (pxindex.h), the cursor movers and the block
// pool. Installed as the records layer's HXDPT step for keyed tables
// (recops.h); called by nothing else.
#pragma once

#include "engine/core/px.h"

struct RCB;

// Places the table cursor on record n (1 to numRecords), or behind the
// last record for numRecords + 1. Raises 7 when the index's counts do not
// lead to a record of the table.
void XDPT(RCB* tableCursor, RECORDNUMBER n);
