// Test support: builds .DBF files from a short description, written from
// the dBase III+ file layout and independent of dblib's reading code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct DbfField {
  std::string name;  // up to 11 bytes; longer names are cut
  char type = 'C';
  int size = 10;
  int dp = 0;
};

struct DbfRecord {
  std::vector<std::string> values;  // one per field, laid out as dBase does
  bool deleted = false;
  std::optional<std::string> raw;   // the whole record's bytes instead
};

struct DbfSpec {
  std::vector<DbfField> fields;
  std::vector<DbfRecord> records;
  std::optional<std::uint32_t> recordCount;   // header count; default: records present
  std::optional<std::uint16_t> recordLength;  // default: 1 + the field widths
  std::optional<std::uint16_t> startOffset;   // default: right after the terminator
  bool eofMarker = true;                      // the 0x1A after the last record
  std::optional<std::size_t> truncateAt;      // cut the file to this many bytes
};

// A value placed into a field of `size` bytes: numbers right-aligned,
// everything else left-aligned, padded with blanks, cut to the width.
std::string DbfCell(const DbfField& f, const std::string& value);

std::string BuildDbf(const DbfSpec& desc);
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
