// Test support: builds .NDX index files from a sorted list of keys, written
// from the dBase III+ index layout and independent of dblib's reading code.
//
// Blocks of 512 bytes; block 0 the header. Leaves come first (blocks 1...),
// then each interior level, the root last. A leaf holds up to KeysPerBlock
// entries (child 0, record number, key). An interior block holds up to
// KeysPerBlock children: one keyed entry per child but the last, keyed with
// the greatest key below that child, and after them one entry carrying only
// the pointer to the last child; its count is the number of keyed entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct NdxEntry {
  std::string key;         // padded with blanks to the key length, or cut
  std::uint32_t record = 0;
};

struct NdxSpec {
  std::vector<NdxEntry> entries;               // in key order
  int keyLength = 10;
  std::optional<int> keyLengthActual;          // default: 8 + keyLength, rounded up to 4
  std::optional<std::uint32_t> keysPerBlock;   // default: as many as fit a block
  std::string keyDescription = "NAME";
};

struct NdxFile {
  std::string bytes;
  std::uint32_t root = 0;
  // Block numbers by level, leaves first; the last level holds the root.
  std::vector<std::vector<std::uint32_t>> levels;
};

NdxFile BuildNdx(const NdxSpec& desc);

// Overwrites `width` bytes at `offset` with `value`, little-endian: for
// damaging a built file on purpose.
void PatchLe(std::string& bytes, std::size_t offset, std::uint32_t value, int width);
// File offset of entry k of block b in a file whose entries are `entryLength` bytes.
std::size_t NdxEntryOffset(std::uint32_t block, std::uint32_t k, int entryLength);
