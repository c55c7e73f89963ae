// engine/storage/rd.h: the .DB header format: reading and writing a file's
// header image, the change counter and the block arithmetic.
//
// The descriptor itself (RD, its header offsets and accessors) is the
// catalogue's (catalogue/rdlayout.h); this header includes it, so the
// layers above may include this one alone. READRD checks once, at load,
// that the parts of a header fit together, so that everything above may
// index the image and the blocks by the header's numbers without further
// tests; WRITERD writes the image back.
//
// Owns: the block header offsets, READRD, WRITERD, RDFREE, SETCVERSION,
// XIVERSION, BLOCKSIZE, TCAPACITY, CALCSLOTS, MINSLOTS. Calls the engine
// core (memory, OS layer, errors, hooks, the sort signature), the names
// layer (REALNAME), the field-type words (for the per-field entries READRD
// makes) and, for SETCVERSION's walk over the open secondary indexes, the
// descriptor chain and queries. Called by the block pool, the
// descriptor loading (tables/) and everything above.
#pragma once

#include <cstdint>

#include "engine/catalogue/rdlayout.h"
#include "engine/core/px.h"

// Block header offsets; a block's records begin at BLK_RECORDS.
inline constexpr std::uint16_t BLK_NEXT = 0;
inline constexpr std::uint16_t BLK_PREV = 2;
inline constexpr std::uint16_t BLK_LASTOFFSET = 4;
inline constexpr std::uint16_t BLK_RECORDS = 6;

// Reads the header of the file open as `handle` (positioned at its start)
// and builds its descriptor; `name` is the name the file was opened by. On
// a refusal returns null with the reason in *code: 6 for a header that is
// short, marked as failed in writing, or whose parts do not fit together;
// 130 for an SQL replica. Raises for memory and OS failures.
RD* READRD(std::int16_t handle, const char* name, PXCODE* code);
// Writes the header image at offset 0 of the open file; nothing when a
// write of this file failed before, or the file is read only. A short write sets writeFailed and is
// a fatal internal error (the hardware code, else 41).
void WRITERD(RD* rd);
// Releases a descriptor that READRD built (its image and slots).
void RDFREE(RD* rd);

// Stores the change counter, marks the header changed, and passes the
// index version on to the primary index and the open maintained secondary
// indexes of the table.
void SETCVERSION(RD* rd, std::uint16_t value);
// The version an index file of a table with this change counter carries.
std::uint16_t XIVERSION(std::uint16_t value);
// A secondary index is current while the table's stamp in its header is the
// one the table's change counter gives.
inline bool SXCURRENT(const RD* sx, const RD* table) {
  return sxTableVersion(sx) == static_cast<std::uint8_t>(XIVERSION(changeCount(table)));
}
std::uint16_t BLOCKSIZE(const RD* rd);  // bytes per block
std::uint16_t TCAPACITY(const RD* rd);  // records a block can hold
// Block size in kilobytes for a new table of this type and record size.
std::uint16_t CALCSLOTS(std::uint8_t fileType, std::uint16_t recordSize);
// The smallest block size a client asked for (PXTBLMAXSIZE); 0 = none.
extern std::uint16_t MINSLOTS;
