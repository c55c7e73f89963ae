// engine/index/retrieve.h: the descents through the primary index.
//
// A descent starts at the root and, level by level, searches the index
// block for the key and follows the entry found down to a data block of
// the table. The counting descent also adds up the record counts of the
// entries it passes, which gives the number of the first record of the
// data block it reaches; the place of the record found in that block then
// gives the record's own number, without walking the chain. Every descent
// is checked as the index walk of pxindex.h is.
//
// Calls the index entries (pxindex.h), the block search, the cursor movers
// and the block pool. Called by the key searches of this layer.
#pragma once

#include <cstdint>

#include "engine/core/px.h"

struct RCB;

// Walks the levels for the key over `length` bytes: the data block where
// the key belongs, or 0 when the tree is empty or the key is below every
// key of a level. With `firstRecNum`, also the number of the data block's
// first record, from the counts of the entries passed.
std::uint16_t DESCEND(RCB* tableCursor, const std::uint8_t* key, std::uint16_t length,
                      RECORDNUMBER* firstRecNum);

// Descends and places the table cursor on the record found (the first
// equal to the key over `length`, else the last below it), with its record
// number; null when there is none.
std::uint8_t* RETRIEVEFIRST0(RCB* tableCursor, const std::uint8_t* key, std::uint16_t length);
// RETRIEVEFIRST0, then: on an equal record, back to the first of the equal
// ones (also across blocks); on a smaller one, one record forward, onto the
// first record above the key (the result is still the smaller record).
// With no record at or below the key, the cursor goes to the first record
// and the result is null.
std::uint8_t* RETRIEVEFIRST(RCB* tableCursor, const std::uint8_t* key, std::uint16_t length);
// The record with exactly this whole key, or null.
std::uint8_t* RETRIEVE(RCB* tableCursor, const std::uint8_t* key);
// The data block where the key belongs, or 0 (DESCEND without counting).
std::uint16_t FINDFBLK(RCB* tableCursor, const std::uint8_t* key);
