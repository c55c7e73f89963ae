// engine/catalogue/rdlayout.h: the table descriptor (RD) and the header
// layout it holds.
//
// A descriptor is the header image of a table or index file, held in memory
// byte for byte as the file has it, beside a small structure of the slots
// that only mean something while the file is open (DOS handle, links to
// other descriptors, where the names lie). The bytes of the image that the
// file format reserves for in-memory pointers and the handle are kept zero,
// so a written header carries zeros there.
//
// Owns: RD with its per-field entries (FIELDDESC), the header offsets, the
// file types with the two kinds of file (ISINDEXED, ISINDEX), and the named
// accessors of the header fields.
// Calls only the byte order of the core. Every layer from the catalogue up
// may include it; the header format (storage/rd.h) reads and writes the
// images, the descriptor chains and queries walk them.
#pragma once

#include <cstdint>
#include <span>

#include "engine/core/byteorder.h"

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

// The kinds of file by their type byte: a file that has a primary index
// (a keyed table or a secondary-index table), and a file that is one.
inline constexpr bool ISINDEXEDTYPE(std::uint8_t type) {
  return type == FILE_KEYED || type == FILE_SXTABLE || type == FILE_SXMAINTAINED;
}
inline constexpr bool ISINDEXTYPE(std::uint8_t type) {
  return type == FILE_PRIMARYINDEX || type == FILE_SXINDEX;
}

// What reading a value or asking a type needs of one field, gathered once
// when the descriptor is loaded, so that a per-value call makes one look-up:
// where the field lies in a record, its type code, width and family, and
// its type text. Entry numFields holds only the record's width as offset.
struct FIELDDESC {
  std::uint16_t offset;     // where the field starts in a record
  std::uint8_t type;        // type code (low byte of the type word)
  std::uint8_t width;       // bytes (high byte of the type word)
  std::uint8_t family;      // 1 alphanumeric, 2 numeric, 3 date, else 0
  std::uint8_t textLength;  // bytes of text before its NUL
  char text[10];            // the type text, NUL-filled (sixteen bytes in all,
                            //   so that an entry is found by a shift)
};
static_assert(sizeof(FIELDDESC) == 16);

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
  FIELDDESC* fields;          // numFields + 1 entries: i describes field
                              // i + 1, the last holds the record's width;
                              // set at load, null in a hand-built image
  std::uint8_t* auxStart;     // enciphered tables: the auxiliary area
  std::uint8_t* auxEnd;       //   and its end of the per-field part
  // Null for a file named the DOS way. A file opened by its host path holds
  // that path here (absolute) and is read only: nothing of it is ever
  // written or created, and its file is reopened by this path, for reading.
  char* hostPath;
};

// 1 when nothing of the descriptor's file may be written (it was opened by
// its host path for reading only).
inline bool RDREADONLY(const RD* rd) { return rd->hostPath != nullptr; }

// Typed access to the image's little-endian numbers.
inline std::uint8_t HDRU8(const RD* rd, std::uint16_t at) { return rd->image[at]; }
inline std::uint16_t HDRU16(const RD* rd, std::uint16_t at) { return GETLE16(rd->image + at); }
inline std::uint32_t HDRU32(const RD* rd, std::uint16_t at) { return GETLE32(rd->image + at); }
inline void SETHDRU8(RD* rd, std::uint16_t at, std::uint8_t v) { rd->image[at] = v; }
inline void SETHDRU16(RD* rd, std::uint16_t at, std::uint16_t v) { PUTLE16(rd->image + at, v); }
inline void SETHDRU32(RD* rd, std::uint16_t at, std::uint32_t v) { PUTLE32(rd->image + at, v); }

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

// 1 when the descriptor's file has a primary index (type 0, 3 or 5).
inline std::int16_t ISINDEXED(const RD* rd) { return ISINDEXEDTYPE(fileType(rd)) ? 1 : 0; }
// 1 when the descriptor's file is a primary index (type 1 or 4).
inline std::int16_t ISINDEX(const RD* rd) { return ISINDEXTYPE(fileType(rd)) ? 1 : 0; }
