// dblib: the dBase III+ file library of basetext.
//
// Owns the .DBF table (header, field list, one value buffer per field, one
// record at a time) and the .NDX indexes hung on it. Every public operation
// sets DBerror (0 for success); DBerror_Text holds the texts of the codes.
// Calls only platform/ and the C++ library. Called by basetext, the fuzz
// targets and tests; its own dbmem.h and lecodec.h are for its files alone.
//
// The structures keep the file's bytes in their documented members; the
// little-endian numbers are decoded explicitly, so the in-memory layout is
// free. Members after the documented ones are the library's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct DBndx_Header;

struct DBdbf_Field {
  char Name[11];          // NUL-padded field name
  char Type;              // type letter, not examined
  std::uint8_t pad01[4];
  std::uint8_t Size;      // width in the record, 0 to 255
  std::uint8_t DP;        // decimals
  std::uint8_t pad02[14];
  char Changed;           // 1: Data holds a replacement not yet written
  char pad03;
  char* Data;             // Size stored bytes, then a NUL
  DBdbf_Field* Next;
};

struct DBdbf_Header {
  std::uint8_t pad01;     // version byte
  std::uint8_t Year;
  std::uint8_t Month;
  std::uint8_t Day;
  std::uint32_t RecordCnt;
  std::uint16_t StartOffset;
  std::uint16_t RecordLength;
  std::uint8_t pad02[20];
  int fp;                 // table file handle
  std::uint32_t RecNo;    // record held by the buffers; 0xFFFFFFFF for none
  DBdbf_Field* Fields;    // head: the deletion-flag field "*Del*"
  DBndx_Header* idx[7];   // slot k holds index number k + 1
  int ActiveIndex;        // index used by key reads; 0 for none

  // The library's own: a window of the file that a pass in record order is
  // served from (filled when the process's write count was cacheWrites),
  // where the record after the last one read starts, and the bytes one
  // record takes (deletion flag included).
  unsigned char* cache;
  std::uint64_t cachePos;
  std::uint32_t cacheLen;
  std::uint64_t cacheWrites;
  std::uint64_t followPos;
  std::uint32_t recBytes;
};

// .NDX indexes. The file is a run of 512-byte blocks; block 0 is the header,
// every other block holds KeysThisBlock entries of KeyLengthActual bytes
// each. A leaf's entries name table records; an interior block holds
// KeysThisBlock keyed entries and one further entry that carries only the
// child pointer to its last child.

// One entry of a block, decoded from the bytes that Key[k] points at.
struct DBndx_Data {
  std::uint32_t GotoBlock;       // child block; 0 in a leaf
  std::uint32_t RecordNumber;    // table record of this key (leaf entries)
  const unsigned char* KeyData;  // KeyLength bytes inside the block buffer
};

// A block other than the header, as loaded: the count decoded, the entries
// kept as the file's bytes.
struct DBndx_Block {
  std::uint32_t KeysThisBlock;   // file bytes 0..3
  unsigned char BlockData[508];  // file bytes 4..511: entry k at k * KeyLengthActual
};

// The way from the root down to the current leaf, newest first.
struct IdxStack {
  std::uint32_t BlockID;
  int kptr;                      // entry of BlockID through which the way goes down
  IdxStack* Next;
};

struct DBndx_Header {
  // The 512 header bytes, member by member.
  std::uint32_t StartingBlock;   // 0: root block
  std::uint32_t BlockCnt;        // 4: kept, not examined
  std::uint8_t pad01[4];         // 8
  std::uint16_t KeyLength;       // 12: bytes a key comparison covers
  std::uint32_t KeysPerBlock;    // 14: the most entries a block holds (unaligned in the file)
  std::uint16_t KeyLengthActual; // 18: bytes from one entry to the next
  std::uint8_t pad02[4];         // 20
  char KeyDescription[488];      // 24: key expression text, not examined

  int fp;                        // index file handle
  DBndx_Block* Block;            // the block loaded last
  unsigned char** Key;           // KeysPerBlock + 1 entry addresses inside Block;
                                 // nullptr for an entry whose child pointer would
                                 // not lie wholly inside the block
  int kptr;                      // current entry of the loaded leaf; -1 for none
  IdxStack* tos;                 // top of the path stack

  // The library's own: whole blocks in the file (header included), which
  // bounds child pointers and the depth of the way down, and the number of
  // nodes on the path stack.
  std::uint32_t fileBlocks;
  std::uint32_t depth;
};

// The library's error codes, each beside its text: the one list that both
// the names below and DBerror_Text are made from.
#define DB_ERROR_LIST(X)                          \
  X(DBerr_NoError, "No Error")                    \
  X(DBerr_OpenError, "Database Open Error")       \
  X(DBerr_NoMemory, "Not Enough Memory")          \
  X(DBerr_HeaderRead, "Header Read Error")        \
  X(DBerr_StructureRead, "Structure Read Error")  \
  X(DBerr_NoDatabase, "No Database For Index")    \
  X(DBerr_IndexOpen, "Index Open Error")          \
  X(DBerr_IndexHeader, "Index Header Read Error") \
  X(DBerr_NotIndexed, "Database Not Indexed")     \
  X(DBerr_NotFound, "Record Not Found")           \
  X(DBerr_AtEOF, "Database at EOF")               \
  X(DBerr_AtBOF, "Database at BOF")               \
  X(DBerr_TooMany, "Too Many Indexes")            \
  X(DBerr_NoNextKey, "No Next Key")               \
  X(DBerr_NoField, "Field Not Found")

enum : int {
#define DB_ERROR_CODE(code, text) code,
  DB_ERROR_LIST(DB_ERROR_CODE)
#undef DB_ERROR_CODE
  DBerr_Count
};

extern int DBerror;
extern const char* const DBerror_Text[DBerr_Count];

// The file name OpenDB opens for `fname`: the name itself, with ".DBF"
// added when it holds no '.' anywhere.
std::string DBdbfName(const char* fname);

DBdbf_Header* OpenDB(const char* fname);
// For a caller that only reads: the table at a host path as it stands (no
// ".DBF" added), opened for reading alone and checked as OpenDB checks it,
// with the same codes. Nothing can be written through it (ReplaceDB fails
// with 10), so a table without write permission, on a read-only mount or
// of another user opens as long as it can be read.
DBdbf_Header* OpenDBread(const char* hostPath);
int ReadDB(DBdbf_Header* hdr, std::uint32_t recnum);
// For a caller that only reads: record `recnum`'s stored bytes (the
// deletion flag, then each field's Size bytes in list order), read as
// ReadDB reads them but left where they were read, or nullptr with code 10
// where ReadDB fails. The field buffers and RecNo stay as they were. The
// bytes are valid until the next call on the table, and DBrawSlack more
// after the last field's can be read (what they hold is no part of the
// record), so that a caller may load whole vectors.
inline constexpr std::size_t DBrawSlack = 32;
const char* ReadDBraw(DBdbf_Header* hdr, std::uint32_t recnum);
// For a pass in record order: ReadDBraw's result for `recnum`, and in
// *run how many records from recnum on (at least one, at most `most`)
// stand whole behind it, RecordLength bytes apart, as ReadDBraw would give
// them one by one; the pass goes on at recnum + *run. *run is 0 where
// ReadDBraw fails.
const char* ReadDBrun(DBdbf_Header* hdr, std::uint32_t recnum, std::uint32_t most, std::uint32_t* run);
int ReplaceDBfld(DBdbf_Header* hdr, const char* name, const char* newdata);
int ReplaceDB(DBdbf_Header* hdr);
void CloseDB(DBdbf_Header* hdr);
void InzFields(DBdbf_Header* hdr);

int OpenDBX(DBdbf_Header* dbf, const char* fname);
void CloseDBX(DBdbf_Header* hdr, int Index);
int ReadDBkey(DBdbf_Header* dbf, const char* key);
int NextDBkey(DBdbf_Header* dbf);
int PrevDBkey(DBdbf_Header* dbf);
