// engine/index/pxindex.h: the primary index file's entries and the steps
// every walk of its tree shares.
//
// An index entry is the key of the first record of a part of the table,
// the block where that part starts (childBlock) and the number of records
// below it (subtreeCount). Both numbers are stored in the 16-bit order-
// preserving form of the record values (value + 0x8000, high byte first);
// the count is two such words, low word first, or only the low word in an
// index file whose layout version is below 2. Within one index block the
// entries are in key order; level 1 is the root block, the entries of the
// last level name data blocks of the table.
//
// An index file is trusted only as far as it is checked here: its entries
// must hold the table's key and both numbers, its key fields must be the
// table's, and every block a walk enters must be one the file (or, at the
// last level, the table) has, met once on the way down. A walk therefore
// reads at most one block per level and at most indexLevels blocks in all;
// what does not fit raises 7 "Primary index is corrupted".
//
// Calls the block pool, the cursor structure, the header accessors and the
// errors of the core. Called by the key searches and the record-number
// look-up of this layer.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/px.h"

struct RCB;
struct RD;

// childBlock of the entry; 0 for a null entry.
std::uint16_t EXTRBNUM(const RCB* indexCursor, const std::uint8_t* entry);
// subtreeCount of the entry.
std::int32_t EXTRNTUPS(const RCB* indexCursor, const std::uint8_t* entry);
// Stores a count at `place` in the layout of the cursor's index file.
void RECNOENCODE(const RCB* indexCursor, std::uint8_t* place, std::int32_t count);
std::int32_t RECNODECODE(const RCB* indexCursor, const std::uint8_t* place);

// Bytes of the count in an entry of this index file: 2 below layout
// version 2, else 4.
std::uint16_t COUNTWIDTH(const RD* index);

// The table cursor's index cursor, after the checks that let its entries be
// read: the index's entries hold the key, the block and the count, its key
// fields are the table's, and its levels fit in its blocks. Raises 7.
RCB* INDEXCURSOR(const RCB* tableCursor);

// One walk from the root down: the blocks it entered, so that a child that
// points back up the path (a cycle) or outside the index is refused.
struct INDEXPATH {
  std::array<std::uint16_t, 256> blocks{};
  std::uint16_t depth = 0;
};
// Makes index block b current in the index cursor at its first entry, as
// the next level of the walk; raises 7 for a block the index does not have
// or one the walk has already entered.
void ENTERINDEXBLOCK(RCB* indexCursor, INDEXPATH* path, std::uint16_t block);
// Makes data block b current in the table cursor at its first record, as
// the block below the last level; raises 7 for a block the table does not
// have. The cursor's chain position is known only at the chain's ends.
void ENTERDATABLOCK(RCB* tableCursor, std::uint16_t block);
