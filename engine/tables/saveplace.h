// engine/tables/saveplace.h: the engine's one saved cursor place.
//
// A cursor's block number, the offset of its position within the block and
// its record number, kept so that a search can put the cursor back where it
// stood. Calls the block pool (storage/blockpool.h) to reload the block, so
// it sits above the storage layer. Called by the key search of the index.
#pragma once

#include <cstdint>

struct RCB;

// With save set, stores the cursor's place; with save clear, reloads that
// block into the cursor and puts the position and record number back.
void SAVEPLACE(RCB* cursor, std::int16_t save);
