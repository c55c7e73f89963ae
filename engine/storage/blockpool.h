// engine/storage/blockpool.h: the block buffer pool and block I/O.
//
// Every block the engine reads from or writes to a table or index file
// passes through one pool of 1 KB slots shared by all open files. A block
// of k kilobytes occupies a slot group of k slots that never crosses an
// aligned run of four. A cursor pins the group of the block it stands in;
// a clock hand gives out the slot groups of unpinned blocks, writing back
// what changed. Blocks new to a file are written in block-number order, so
// a file never gets a hole. A block is read or written whole with one
// system call, and checked when read: a block that is not wholly inside the
// file or whose header cannot be right is refused with 6, so the cursor
// layer may walk its records by the block header's numbers.
//
// Also owns the file handle of a descriptor (reopened on demand) and the
// save of a table (blocks, then header). Calls the engine core, the header
// format (rd.h), and the descriptor and cursor chains and queries of the
// catalogue. Called by descriptor loading and release, the saved place,
// the cursor layer, table open and close, the index and the start-up.
#pragma once

#include <array>
#include <cstdint>

struct RCB;
struct RD;

inline constexpr std::uint16_t SLOTSIZE = 1024;
inline constexpr std::int16_t MAXSWAPSLOTS = 256;  // 8 pieces of 32 slots
inline constexpr std::int16_t SWAPPIECESLOTS = 32;
inline constexpr std::size_t SWAPPIECES = 8;

// BSTAT flags.
inline constexpr std::uint8_t BSTAT_DIRTY = 1;  // must be written before it is dropped
inline constexpr std::uint8_t BSTAT_NEW = 2;    // never written yet (always with dirty)

// The pool (NUMSLOTS, the number of slots, lives with the engine state).
extern std::int16_t STARTSLOT;  // first slot used: always 0
extern std::int16_t SLOTX;      // the clock hand
// The six parallel arrays, indexed by slot; the per-group entries are kept
// at a group's first slot.
extern std::uint8_t** SWAPBUF;  // each slot's 1024 bytes
extern std::uint8_t* BSIZE;     // group size in slots; 1 elsewhere
extern RD** BRD;                // owner of the group; null when free
extern std::uint16_t* BNUM;     // block number; 0 when free and inside a group
extern std::uint8_t* BUSECOUNT; // pins
extern std::uint8_t* BSTAT;     // BSTAT_ flags
extern std::array<std::uint8_t*, SWAPPIECES> swapChunks;  // the memory pieces

// Builds the pool of n slots (1 to 256); 40 when memory is short.
void SWAPINIT(std::int16_t n);
// Releases the pool; nothing when there is none.
void SWAPFREE();

// The slot whose group holds that block of that file, or -1.
std::int16_t SWAPPEDIN(const RD* rd, std::uint16_t block);
std::int16_t SWAPDIN(const RD* rd, std::uint16_t block, std::int16_t startSlot,
                     std::int16_t numSlots, RD* const* brd, const std::uint16_t* bnum);

// Makes the block the cursor's current block (pinned), reading it if it is
// not in the pool. Internal error 129 when no slot group can be had.
void BSEEK1(RCB* cursor, std::uint16_t block);
// BSEEK1, then sets the cursor's record pointers: at the first record, or
// just behind the last one when atEnd is nonzero.
void GETBLOCK(RCB* cursor, std::uint16_t block, std::int16_t atEnd);
void GETBLK1(RCB* cursor, std::uint16_t block);
// Gives a new, never-written block a slot group under the cursor without
// reading; the group is dirty and new.
void ALLONEW1(RCB* cursor, std::uint16_t block);
// Adds an empty block to the chain after the cursor's block (or as the
// only block) and places the cursor in it; 128 when the file is full.
std::uint16_t NEWBLOCK(RCB* cursor);
void DIRTY(RCB* cursor);    // the cursor's block changed
void RLOCK(RCB* cursor);    // one more pin on the cursor's block
void RUNLOCK(RCB* cursor);  // one pin less

// Writes the group at the slot if it is dirty, after any earlier blocks new
// to the file (internal error 203 when one of them is not in the pool). A
// failed write raises nothing: it marks the file's writeFailed. A read-only
// file's blocks are never written.
void PUTBLOCK(std::int16_t slot);
// One block at its place in the file: bytes read; 1 on success.
std::uint16_t READBLOCK(std::int16_t slot);
std::int16_t WRITEBLOCK(std::int16_t slot);
std::int16_t SEEKBLOCK(std::int16_t slot);

// Forgets every buffered block of the file without writing; its cursors
// lose their block and must find their place again.
void RFLUSH(RD* rd);
// Opens (or creates) the file when its handle is closed; closes it. A
// read-only file is opened again by its host path, for reading.
void OPENFILE(RD* rd);
void CLOSEFILE(RD* rd);
// Saves the table, its primary index and its open secondary indexes with
// their indexes: changed blocks, the change counter, the header. RSAVE
// closes each file afterwards. A read-only file is only closed.
void RSAVE(RD* rd);
void RSAVENOCLOSE(RD* rd);

// Records in the cursor's block; the number of the block.
std::uint16_t NUMTUPS(const RCB* cursor);
std::uint16_t BLOCKNUM(const RCB* cursor);
