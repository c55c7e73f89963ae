// basetext: one export line from one record's stored bytes.
//
// Owns the plan of a table's fields (where each stands in the record, how
// it is written) and the making of a whole line from it. Calls the field
// formatters (fieldformat.h) and dblib's field list; called by the export
// loop and by tablecat's dos output, so that a .DBF line is the same
// whichever program writes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "basetext/fieldformat.h"
#include "dblib/dblib.h"

namespace basetext {

// Where a real field's stored bytes stand in a record, and how it is
// written. Built once at the start of the export.
struct Column {
  std::size_t offset;
  std::uint8_t size;
  std::uint8_t dp;
  char type;
};

std::vector<Column> Columns(const DBdbf_Header* tbl);

// The record comes from dblib's window, which may be read past the
// record's last field.
static_assert(kReadSlack <= DBrawSlack);

inline std::size_t FormatValue(const Column& c, const char* record, char* out) {
  return FormatByType(c.type, record + c.offset, c.size, c.dp, out);
}

// The most bytes a field's value and its separator can take.
inline std::size_t MostBytes(const Column& c) { return MostTypeBytes(c.type, c.size) + 1; }

// The most bytes one line can take, or 0 when that is more than `limit`
// (room is then made field by field).
std::size_t MostLineBytes(const std::vector<Column>& cols, std::size_t limit);

// The line of a record at `out` (MostLineBytes of room), CR LF included;
// its length. Each value is followed by a comma, and the last comma gives
// way to the line's end. `cols` is not empty.
inline std::size_t FormatLine(const std::vector<Column>& cols, const char* record, char* out) {
  char* o = out;
  for (const Column& c : cols) {
    o += FormatValue(c, record, o);
    *o++ = ',';
  }
  --o;
  o[0] = '\r';
  o[1] = '\n';
  return static_cast<std::size_t>(o + 2 - out);
}

}  // namespace basetext
