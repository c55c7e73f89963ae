// dblib: the dBase III+ file library of basetext.
//
// Owns the .DBF table (header, field list, one value buffer per field, one
// record at a time) and the .NDX indexes hung on it. Every public operation
// sets DBerror (0 for success); DBerror_Text holds the texts of the codes.
// Calls only platform/. Called by basetext and by tests.
//
// The structures keep the file's bytes in their documented members; the
// little-endian numbers are decoded explicitly, so the in-memory layout is
// free. Members after the documented ones are the library's own.
#pragma once

#include <cstdint>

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

  // The library's own: a window of the file that sequential reads are
  // served from, and the bytes one record takes (deletion flag included).
  unsigned char* cache;
  std::uint64_t cachePos;
  std::uint32_t cacheLen;
  std::uint32_t recBytes;
};

// One entry of an index block.
struct DBndx_Data {
  std::uint32_t GotoBlock;     // child block; 0 in a leaf
  std::uint32_t RecordNumber;  // table record of this key
  const unsigned char* KeyData;
};

struct DBndx_Block {
  std::uint32_t KeysThisBlock;
  unsigned char BlockData[508];
};

struct IdxStack {
  std::uint32_t BlockID;
  int kptr;
  IdxStack* Next;
};

struct DBndx_Header {
  unsigned char raw[512];      // the header block as read
  std::uint32_t StartingBlock;
  std::uint32_t BlockCnt;
  std::uint16_t KeyLength;
  std::uint32_t KeysPerBlock;
  std::uint16_t KeyLengthActual;
  int fp;
  unsigned char* Block;        // the block loaded last, 512 bytes
  unsigned char** Key;         // KeysPerBlock + 1 pointers into Block
  int kptr;                    // current leaf entry; -1 for none
  IdxStack* tos;
};

extern int DBerror;
extern const char* const DBerror_Text[15];

DBdbf_Header* OpenDB(const char* fname);
int ReadDB(DBdbf_Header* hdr, std::uint32_t recnum);
int ReplaceDBfld(DBdbf_Header* hdr, const char* name, const char* newdata);
int ReplaceDB(DBdbf_Header* hdr);
void CloseDB(DBdbf_Header* hdr);
void InzFields(DBdbf_Header* hdr);

int OpenDBX(DBdbf_Header* dbf, const char* fname);
void CloseDBX(DBdbf_Header* hdr, int Index);
int ReadDBkey(DBdbf_Header* dbf, const char* key);
int NextDBkey(DBdbf_Header* dbf);
int PrevDBkey(DBdbf_Header* dbf);
