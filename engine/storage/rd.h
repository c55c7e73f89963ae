// engine/storage/rd.h: the table descriptor (RD) and the .DB header format.
//
// A descriptor is the header image of a table or index file, held in memory
// byte for byte as the file has it, beside a small structure of the slots
// that only mean something while the file is open (DOS handle, links to
// other descriptors, where the names lie). The image is what WRITERD writes
// back; the bytes of the image that the file format reserves for in-memory
// pointers and the handle are kept zero, so a written header carries zeros
// there. READRD checks once, at load, that the parts of a header fit
// together, so that everything above may index the image and the blocks by
// the header's numbers without further tests.
//
// Owns: RD and its header accessors, READRD, WRITERD, SETCVERSION,
// XIVERSION, BLOCKSIZE, TCAPACITY, CALCSLOTS, RDFREE. Calls the engine core
// (memory, OS layer, errors, hooks), the names layer (REALNAME) and, for
// SETCVERSION's walk over the open secondary indexes, the descriptor chain.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "engine/core/px.h"

// Header offsets (little-endian numbers).
inline constexpr std::uint16_t HDR_FIXEDSIZE = 88;     // the fixed part
inline constexpr std::uint16_t HDR_FIELDTYPES = 0x58;  // field descriptor array
inline constexpr std::uint16_t HDR_FIRSTREAD = 512;    // READRD's first read
inline constexpr std::uint16_t TABLENAMESIZE = 79;     // the table name area
inline constexpr std::uint8_t PVERSION = 4;            // the layout version written
inline constexpr std::uint8_t FULLRIGHTSLEVEL = 0x1f;
inline constexpr std::uint8_t FULLRIGHTSMASK = 0x0f;

// fileType values.
inline constexpr std::uint8_t FILE_KEYED = 0;
inline constexpr std::uint8_t FILE_PRIMARYINDEX = 1;
inline constexpr std::uint8_t FILE_UNKEYED = 2;
inline constexpr std::uint8_t FILE_SXTABLE = 3;
inline constexpr std::uint8_t FILE_SXINDEX = 4;       // index file of a secondary index
inline constexpr std::uint8_t FILE_SXMAINTAINED = 5;  // maintained secondary-index table

// Block header offsets; a block's records begin at BLK_RECORDS.
inline constexpr std::uint16_t BLK_NEXT = 0;
inline constexpr std::uint16_t BLK_PREV = 2;
inline constexpr std::uint16_t BLK_LASTOFFSET = 4;
inline constexpr std::uint16_t BLK_RECORDS = 6;

struct RD {
  // The header image: imageSize bytes as the file has them, the pointer and
  // handle positions (0x12, 0x16, 0x1a, 0x30, 0x34, 0x40, 0x44 and the name
  // pointer slots) kept zero.
  std::uint8_t* image;
  // The engine's slots that the file format places inside the header.
  std::int16_t fileHandle;    // 0 closed, -1 still to be created, else open
  RD* indexRd;                // primary index (or a secondary index's own index)
  RD* nextRd;                 // next descriptor on the descriptor chain
  std::uint16_t* namePointers;  // numFields + 1 offsets into image: 0 the
                                // table name area, i the name of field i
  std::uint8_t* fieldTypes;   // image + 0x58
  std::uint8_t* auxStart;     // enciphered tables: the auxiliary area
  std::uint8_t* auxEnd;       //   and its end of the per-field part
};

// Typed access to the image's little-endian numbers.
inline std::uint8_t HDRU8(const RD* rd, std::uint16_t at) { return rd->image[at]; }
inline std::uint16_t HDRU16(const RD* rd, std::uint16_t at) {
  return static_cast<std::uint16_t>(rd->image[at] | (rd->image[at + 1] << 8));
}
inline std::uint32_t HDRU32(const RD* rd, std::uint16_t at) {
  return static_cast<std::uint32_t>(HDRU16(rd, at)) |
         (static_cast<std::uint32_t>(HDRU16(rd, static_cast<std::uint16_t>(at + 2))) << 16);
}
inline void SETHDRU8(RD* rd, std::uint16_t at, std::uint8_t v) { rd->image[at] = v; }
inline void SETHDRU16(RD* rd, std::uint16_t at, std::uint16_t v) {
  rd->image[at] = static_cast<std::uint8_t>(v);
  rd->image[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void SETHDRU32(RD* rd, std::uint16_t at, std::uint32_t v) {
  SETHDRU16(rd, at, static_cast<std::uint16_t>(v));
  SETHDRU16(rd, static_cast<std::uint16_t>(at + 2), static_cast<std::uint16_t>(v >> 16));
}

// The header fields by name: `name(rd)` reads, `set<Name>(rd, v)` writes.
#define RD_HEADER_FIELDS(X)                                                     \
  X(recordSize, setRecordSize, 0x00, std::uint16_t, U16)                        \
  X(headerSize, setHeaderSize, 0x02, std::uint16_t, U16)                        \
  X(fileType, setFileType, 0x04, std::uint8_t, U8)                              \
  X(blockSizeK, setBlockSizeK, 0x05, std::uint8_t, U8)                          \
  X(numRecords, setNumRecords, 0x06, std::int32_t, I32)                         \
  X(usedBlocks, setUsedBlocks, 0x0a, std::uint16_t, U16)                        \
  X(fileBlocks, setFileBlocks, 0x0c, std::uint16_t, U16)                        \
  X(firstBlock, setFirstBlock, 0x0e, std::uint16_t, U16)                        \
  X(lastBlock, setLastBlock, 0x10, std::uint16_t, U16)                          \
  X(dataChanged, setDataChanged, 0x14, std::uint8_t, U8)                        \
  X(sxFieldNumber, setSxFieldNumber, 0x15, std::uint8_t, U8)                    \
  X(rootBlock, setRootBlock, 0x1e, std::uint16_t, U16)                          \
  X(indexLevels, setIndexLevels, 0x20, std::uint8_t, U8)                        \
  X(numFields, setNumFields, 0x21, std::uint16_t, U16)                          \
  X(numKeyFields, setNumKeyFields, 0x23, std::uint16_t, U16)                    \
  X(encryption, setEncryption, 0x25, std::uint32_t, U32)                        \
  X(sortOrder, setSortOrder, 0x29, std::uint8_t, U8)                            \
  X(headerChanged, setHeaderChanged, 0x2a, std::uint8_t, U8)                    \
  X(tableVersion, setTableVersion, 0x2c, std::uint8_t, U8)                      \
  X(changeCount, setChangeCount, 0x2d, std::uint8_t, U8)                        \
  X(firstChangeCount, setFirstChangeCount, 0x2e, std::uint8_t, U8)              \
  X(sxTableVersion, setSxTableVersion, 0x2f, std::uint8_t, U8)                  \
  X(writeProtected, setWriteProtected, 0x38, std::uint8_t, U8)                  \
  X(fileVersion, setFileVersion, 0x39, std::uint8_t, U8)                        \
  X(writtenBlocks, setWrittenBlocks, 0x3a, std::uint16_t, U16)                  \
  X(writeFailed, setWriteFailed, 0x3c, std::uint8_t, U8)                        \
  X(rightsLevel, setRightsLevel, 0x3e, std::uint8_t, U8)                        \
  X(rightsMask, setRightsMask, 0x3f, std::uint8_t, U8)                          \
  X(rightsChecked, setRightsChecked, 0x48, std::uint8_t, U8)                    \
  X(updateSequence, setUpdateSequence, 0x49, std::uint32_t, U32)                \
  X(freeBlock, setFreeBlock, 0x4d, std::uint16_t, U16)                          \
  X(noSecondaryIndex, setNoSecondaryIndex, 0x4f, std::uint8_t, U8)              \
  X(sqlReplica, setSqlReplica, 0x50, std::uint8_t, U8)                          \
  X(imageSize, setImageSize, 0x51, std::uint16_t, U16)

#define RD_GET_U8(at) HDRU8(rd, at)
#define RD_GET_U16(at) HDRU16(rd, at)
#define RD_GET_U32(at) HDRU32(rd, at)
#define RD_GET_I32(at) static_cast<std::int32_t>(HDRU32(rd, at))
#define RD_SET_U8(at) SETHDRU8(rd, at, v)
#define RD_SET_U16(at) SETHDRU16(rd, at, v)
#define RD_SET_U32(at) SETHDRU32(rd, at, v)
#define RD_SET_I32(at) SETHDRU32(rd, at, static_cast<std::uint32_t>(v))
#define RD_ACCESSORS(get, set, at, type, kind)                   \
  inline type get(const RD* rd) { return RD_GET_##kind(at); }   \
  inline void set(RD* rd, type v) { RD_SET_##kind(at); }
RD_HEADER_FIELDS(RD_ACCESSORS)
#undef RD_ACCESSORS
#undef RD_GET_U8
#undef RD_GET_U16
#undef RD_GET_U32
#undef RD_GET_I32
#undef RD_SET_U8
#undef RD_SET_U16
#undef RD_SET_U32
#undef RD_SET_I32

// The name behind name pointer slot i: 0 the table name area (the file's
// full name once loaded), i the name of field i. Always NUL-terminated
// inside the image.
inline char* RDNAME(const RD* rd, std::uint16_t i) {
  return reinterpret_cast<char*>(rd->image + rd->namePointers[i]);
}
// The field descriptor array (2 bytes per field: type code, width).
inline std::span<const std::uint8_t> RDFIELDDESCS(const RD* rd) {
  return {rd->fieldTypes, static_cast<std::size_t>(numFields(rd)) * 2};
}

// Reads the header of the file open as `handle` (positioned at its start)
// and builds its descriptor; `name` is the name the file was opened by. On
// a refusal returns null with the reason in *code: 6 for a header that is
// short, marked as failed in writing, or whose parts do not fit together;
// 130 for an SQL replica. Raises for memory and OS failures.
RD* READRD(std::int16_t handle, const char* name, PXCODE* code);
// Writes the header image at offset 0 of the open file; nothing when a
// write of this file failed before. A short write sets writeFailed and is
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
std::uint16_t BLOCKSIZE(const RD* rd);  // bytes per block
std::uint16_t TCAPACITY(const RD* rd);  // records a block can hold
// Block size in kilobytes for a new table of this type and record size.
std::uint16_t CALCSLOTS(std::uint8_t fileType, std::uint16_t recordSize);
// The smallest block size a client asked for (PXTBLMAXSIZE); 0 = none.
extern std::uint16_t MINSLOTS;
