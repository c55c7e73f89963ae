// engine/tablecalls/tblinfo.h: table and field information.
//
// Owns the public calls that answer questions about a table without
// reading records (PXTBLEXIST, PXTBLNAME, PXRECNUM, PXTBLNRECS,
// PXRECNFLDS, PXKEYNFLDS, PXFLDHANDLE, PXFLDTYPE, PXFLDCODE, PXFLDNAME,
// PXTBLMAXSIZE, declared in px.h) and the field-handle test. Every output
// is emptied or zeroed before anything else, so a failing call never
// leaves stale data.
// Calls the handle list, the descriptor layer and its queries, the names
// layer and the frame. Called by clients and the table open.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/px.h"
#include "engine/catalogue/fieldtypes.h"  // FIELDTYPETEXT, the texts PXFLDTYPE gives

// 1 when the field handle lies between 1 and the current table's field
// count, else 0 with 75.
std::int16_t ISVALIDFLDHNDL(FIELDHANDLE fh);
