// engine/index/blocksearch.h: the search of one block, of the index or of
// the table.
//
// The records (or index entries) of a block are in key order; the search
// bisects them, ordering by the field-by-field comparison (RDICOMP) and
// taking equality at the end of the bisection from the bytes (TCOMP). The
// result is the first record equal to the key if the block has one, else
// the last record below it, and null when every record is above it (or the
// block is empty).
//
// Calls the descriptor's comparison and the character order. Called by the
// descents and the key searches of this layer.
#pragma once

#include <cstdint>

struct RCB;

// Searches the cursor's current block for the key over `length` bytes.
std::uint8_t* MFINDFIRST0(const RCB* cursor, const std::uint8_t* key, std::uint16_t length);
// MFINDFIRST0 over the cursor's key size.
std::uint8_t* MFINDFIRST(const RCB* cursor, const std::uint8_t* key);
