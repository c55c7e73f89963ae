// engine/records/cursorsave.h: saving a cursor's place as the key of its
// record, and finding it again.
//
// A keyed table's cursor keeps the key of the record it stands on, so that
// it can be put back on that record after the table changed under it; an
// unkeyed cursor keeps nothing. The key search that restores a place, and
// the keeping in step of a secondary-index cursor with the table's, belong
// to the index layer above (core/upcalls.h); while those are absent, a
// saved key is found again by walking the table's chain and comparing keys,
// and there is no secondary-index cursor to keep in step.
//
// Calls the cursor movers, the current-table globals, the descriptor
// queries and engine memory. Called by the record operations, the table
// open and close and the re-synchronisation of an out-of-sync cursor.
#pragma once

#include <cstdint>

struct RCB;

// Saves the place of the effective cursor (CURRSXRCB for an index handle,
// else CURRRCB).
void CURSORSAVE();
// Gives the cursor its saved-key buffer, then saves.
void SXCURSORINIT(RCB* cursor);
// Saves the key of the record the cursor is on and the descriptor's stamp.
void SXCURSORSAVE(RCB* cursor);
// Releases the saved-key buffer.
void SXCURSOREXIT(RCB* cursor);
// Puts the cursor back on its saved key; 1 found (or nothing saved), 0 not.
std::int16_t SXCURSORRESTORE(RCB* cursor);
// Puts the effective cursor back on its saved key; when the key is gone,
// saves the new place and answers 0 with 50.
std::int16_t CURSORRESTORE();
void MCURSORSAVE();
