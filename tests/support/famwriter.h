// Test support: builds dBase-family tables (every version byte, VFP's field
// flags and container link, Clipper's wide C fields) and their memo files
// (.DBT in the dBase III+ and dBase IV forms, .FPT), written from the
// formats' layouts and independent of dblib's reading code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct FamField {
  std::string name;          // up to 11 bytes
  char type = 'C';
  int width = 10;            // above 255 (type C): stored as Clipper does, the rest in the decimals
  int decimals = 0;
  std::uint8_t flags = 0;    // descriptor byte 18
  std::optional<std::uint32_t> offset;  // bytes 12-15; default: the field's place for VFP, 0 otherwise
};

struct FamRecord {
  std::vector<std::string> values;  // one per field: its stored bytes, padded with blanks to the width
  bool deleted = false;
};

struct FamSpec {
  std::uint8_t version = 0x03;
  std::uint8_t tableFlags = 0;       // byte 28
  std::uint8_t languageDriver = 0;   // byte 29
  std::uint8_t encrypted = 0;        // byte 15
  std::vector<FamField> fields;
  std::vector<FamRecord> records;
  char terminator = 0x0D;
  std::optional<bool> backlink;      // VFP's 263 bytes after the terminator; default: for 0x30-0x32
  std::optional<std::uint16_t> recordLength;
  std::optional<std::uint16_t> headerLength;
};

std::string BuildFam(const FamSpec& shape);

// Stored forms of the binary types.
std::string Le32(std::uint32_t v);
std::string Le64(std::uint64_t v);
std::string LeDouble(double v);
// T: Julian day number, then milliseconds since midnight.
std::string JulianTime(std::uint32_t day, std::uint32_t msec);
// A memo reference as dBase III+, dBase IV and FoxPro 2 store it.
std::string MemoDigits(std::uint32_t block);

struct MemoFile {
  std::string bytes;
  std::vector<std::uint32_t> blocks;  // block of each memo, in order
};

// dBase III+: 512-byte blocks, a memo ends with two 0x1A.
MemoFile BuildDbt3(const std::vector<std::string>& memos);
// dBase IV: the block size at bytes 20-21; each memo's block starts with
// FF FF 08 00 and a length that counts those 8 bytes.
MemoFile BuildDbt4(std::uint16_t blockSize, const std::vector<std::string>& memos);
// FoxPro: next free block and block size big-endian; each memo with its
// type (0 picture, 1 text, 2 object) and length, big-endian.
struct FptMemo {
  std::uint32_t type = 1;
  std::string data;
};
MemoFile BuildFpt(std::uint16_t blockSize, const std::vector<FptMemo>& memos);
