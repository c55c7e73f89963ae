// Test support: builds .DB table files and their primary indexes
// (.PX) from a short description in the test. Written from the file layout
// alone: it shares no code with the engine's readers, so a test compares the
// engine against an independent picture of the format. Besides sound files it
// makes the faults the engine must refuse: header fields set to chosen values,
// block links rewritten, bytes patched at chosen offsets, files cut short.
//
// Layout it writes (all header and block-header numbers little-endian, field
// values in records big-endian with the sign bit turned):
//   0 .. headerSize          header image (88-byte fixed part, field
//                            descriptors, name slots, 79-byte name area, field
//                            names, auxiliary area when enciphered), zero-filled
//   headerSize + (b-1)*size  block b: nextBlock, prevBlock, lastOffset, records
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One field: type code (1 alpha, 2 date, 3 short, 4 long, 5 currency,
// 6 number, 7.. carried only), width in bytes, name.
struct PxField {
  std::uint8_t type = 1;
  std::uint8_t width = 0;
  std::string name;
};

PxField PxAlphaField(const std::string& name, std::uint8_t width);
PxField PxDateField(const std::string& name);      // width 4
PxField PxShortField(const std::string& name);     // width 2
PxField PxLongField(const std::string& name);      // width 4
PxField PxCurrencyField(const std::string& name);  // width 8
PxField PxNumberField(const std::string& name);    // width 8

// A field's stored bytes. Fewer bytes than the field's width are padded with
// zeros, more are cut; so a default (empty) value is the blank one.
struct PxValue {
  std::string bytes;
};

PxValue PxBlank();
PxValue PxAlpha(const std::string& text);  // the characters; zeros after them
PxValue PxShort(std::int16_t v);           // big-endian, sign bit inverted
PxValue PxLong(std::int32_t v);            // big-endian, sign bit inverted
PxValue PxNumber(double v);                // order-preserving double (currency, number)
PxValue PxDate(std::int32_t dayNumber);    // as a long
PxValue PxRaw(const std::string& bytes);   // exactly these bytes

// Day number of a Gregorian date (day 1 = 1 January of year 1), computed here
// by a method of its own so that tests can check the engine's date arithmetic.
std::int32_t PxDayNumber(int year, int month, int day);

// A record: one value per field (missing trailing values are blank), or the
// whole record's bytes (padded with zeros or cut to the record size).
struct PxRecord {
  std::vector<PxValue> values;
  std::optional<std::string> raw;
};

// Header fields forced to a value after the header has been built. They change
// only the header bytes, never where the writer places blocks and records, so
// a test can make a header that disagrees with its file.
struct PxHeaderFix {
  std::optional<std::uint16_t> recordSize;    // 0x00
  std::optional<std::uint16_t> headerSize;    // 0x02
  std::optional<std::uint8_t> fileType;       // 0x04
  std::optional<std::uint8_t> blockSizeK;     // 0x05
  std::optional<std::int32_t> numRecords;     // 0x06
  std::optional<std::uint16_t> usedBlocks;    // 0x0a
  std::optional<std::uint16_t> fileBlocks;    // 0x0c
  std::optional<std::uint16_t> firstBlock;    // 0x0e
  std::optional<std::uint16_t> lastBlock;     // 0x10
  std::optional<std::uint8_t> dataChanged;    // 0x14
  // 0x15; a secondary index's field number (with fileType 3 or 5).
  std::optional<std::uint8_t> sxFieldNumber;
  std::optional<std::uint16_t> rootBlock;     // 0x1e
  std::optional<std::uint8_t> indexLevels;    // 0x20
  std::optional<std::uint16_t> numFields;     // 0x21
  std::optional<std::uint16_t> numKeyFields;  // 0x23
  // 0x25; nonzero also appends the auxiliary area (one byte per field) to the
  // image, as an enciphered table has it.
  std::optional<std::uint32_t> encryption;
  std::optional<std::uint8_t> sortOrder;       // 0x29
  std::optional<std::uint8_t> headerChanged;   // 0x2a
  std::optional<std::uint8_t> tableVersion;    // 0x2c
  std::optional<std::uint8_t> changeCount;     // 0x2d
  // 0x2f; a secondary index's copy of its table's index stamp.
  std::optional<std::uint8_t> sxTableVersion;
  std::optional<std::uint8_t> writeProtected;  // 0x38
  // 0x39; 3 or below also leaves 0x51 zero: such headers have no imageSize.
  std::optional<std::uint8_t> fileVersion;
  std::optional<std::uint16_t> writtenBlocks;    // 0x3a
  std::optional<std::uint8_t> writeFailed;       // 0x3c
  std::optional<std::uint32_t> updateSequence;   // 0x49
  std::optional<std::uint16_t> freeBlock;        // 0x4d
  std::optional<std::uint8_t> noSecondaryIndex;  // 0x4f
  std::optional<std::uint8_t> sqlReplica;        // 0x50
  std::optional<std::uint16_t> imageSize;        // 0x51
};

// A block header rewritten after the blocks have been laid out (broken links,
// impossible record counts). `block` is the block number in the file.
struct PxBlockFix {
  std::uint16_t block = 0;
  std::optional<std::uint16_t> nextBlock;
  std::optional<std::uint16_t> prevBlock;
  std::optional<std::int16_t> lastOffset;
};

// Bytes written over the finished file at an offset (the file grows if needed).
struct PxPatch {
  std::size_t offset = 0;
  std::string bytes;
};

struct PxTableSpec {
  std::vector<PxField> fields;
  std::uint16_t keyFields = 0;  // the first fields; 0 makes an unkeyed table
  std::vector<PxRecord> records;
  // Block size in kilobytes; default: the smallest that holds three records
  // (one for an unkeyed record above 1350 bytes) plus the block header.
  std::optional<std::uint8_t> blockSizeK;
  // Records of each block of the chain, in chain order; default: full blocks,
  // and no block at all for a table without records. {0} is an empty table
  // with its one empty block.
  std::optional<std::vector<int>> recordsPerBlock;
  // Block number of each chain position; default 1, 2, 3 ... . Lets a test put
  // the chain's blocks in any physical order.
  std::vector<std::uint16_t> blockOrder;
  // The free-block list, front first; each links to the next.
  std::vector<std::uint16_t> freeBlocks;
  // Stored in the 79-byte name area (the name the file had when last written).
  std::string tableName = "TABLE.DB";
  std::uint8_t changeCount = 17;
  // The character-order signature the keys were built with: stored as the
  // table's sortOrder and mixed into the index's stamp.
  std::uint8_t sortSig = 0;
  std::uint32_t updateSequence = 1;
  PxHeaderFix fix;
  std::vector<PxBlockFix> blockFixes;
  std::vector<PxPatch> patches;
  std::optional<std::size_t> truncateAt;  // cut the file to this many bytes
};

// The primary index of a keyed table, built from the table's own blocks: one
// entry per data block of the chain (its first key, its number, its record
// count), packed into index blocks, with parent levels added until one root
// block remains. Blocks are numbered from 1 level by level, lowest level
// first, so the root is the last block.
struct PxIndexSpec {
  std::optional<std::uint8_t> blockSizeK;  // default: the block-size rule for an index
  // Entries per index block; default: as many as fit. Small values force a
  // tree of several levels over a small table.
  std::optional<int> entriesPerBlock;
  // Below 2 the entries carry a 2-byte record count instead of 4 bytes.
  std::uint8_t fileVersion = 4;
  std::string indexName = "TABLE.PX";
  PxHeaderFix fix;  // fix.tableVersion makes a stale stamp
  std::vector<PxBlockFix> blockFixes;
  std::vector<PxPatch> patches;
  std::optional<std::size_t> truncateAt;
};

// Where things lie in a file the writer builds.
struct PxLayout {
  std::uint16_t imageSize = 0;
  std::uint16_t headerSize = 0;
  std::size_t blockSize = 0;
  std::uint16_t fileBlocks = 0;
  std::size_t BlockOffset(std::uint16_t block) const {
    return headerSize + (static_cast<std::size_t>(block) - 1) * blockSize;
  }
};

// A record's bytes as the table stores them (values padded or cut to widths).
std::string PxRecordBytes(const PxTableSpec& desc, const PxRecord& record);

// The index's stamp for a table: (changeCount + sortSig) mod 255.
std::uint8_t PxIndexStamp(const PxTableSpec& desc);

PxLayout PxTableLayout(const PxTableSpec& desc);
PxLayout PxIndexLayout(const PxTableSpec& table, const PxIndexSpec& index = {});

// The files' bytes; throws std::invalid_argument for a description that
// cannot be laid out (records that do not fit their blocks, a chain that
// names a block twice).
std::string BuildPxTable(const PxTableSpec& desc);
std::string BuildPxIndex(const PxTableSpec& table, const PxIndexSpec& index = {});

// Both write the file at `path` (e.g. dir.File("CUST.DB"), dir.File("CUST.PX")).
void WritePxTable(const std::string& path, const PxTableSpec& desc);
void WritePxIndex(const std::string& path, const PxTableSpec& table, const PxIndexSpec& index = {});

// True when a .DB file's header makes the engine write the table back at
// close although nothing was changed: it records changes not yet saved
// (dataChanged 0x14, headerChanged 0x2a) or no block at all (fileBlocks
// 0x0c), so the open gives the table its first block.
bool PxHeaderAsksForAWrite(const std::string& dbBytes);
