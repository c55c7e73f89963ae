// tablecat: the value model between the table readers and the writers.
//
// Owns what a reader hands a writer: a table's description (TableInfo,
// Column) and one record's values (Row, Value). Readers fill them; every
// writer reads them. Holds no code and calls nothing.
//
// A Value is a view: its text points into storage the reader owns, valid
// until the reader's next record, so that no record costs an allocation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class ValueKind : std::uint8_t {
  kNull,      // blank, unreadable or of a type not read
  kText,      // `text`: UTF-8 (or the table's bytes with -e raw)
  kDecimal,   // `text`: a number as stored, in JSON's form ("-0.5", "12",
              // "1.5E+03")
  kInteger,   // `integer`
  kDouble,    // `real`: finite
  kDate,      // `year`, `month`, `day`; `text` their eight digits
              // "YYYYMMDD" when the table stores them so, else empty
  kDateTime,  // the date and `millis` since midnight
  kLogical,   // `flag`
  kBinary,    // `text`: the bytes
};

struct Value {
  ValueKind kind = ValueKind::kNull;
  bool flag = false;
  std::int32_t year = 0, month = 0, day = 0, millis = 0;
  std::int64_t integer = 0;
  double real = 0;
  std::string_view text;
  // The value as the program that `-f dos` stands in for sees it: a .DBF
  // field's stored bytes (readable up to 32 bytes past their end), or for
  // a .DB field the getter's alpha buffer, double and day number (with the
  // date's parts in year/month/day whenever the day number is above 0).
  std::string_view stored;
  double storedReal = 0;
  std::int32_t storedDay = 0;
};

struct Column {
  std::string name;        // unique (letter case ignored), never empty, UTF-8
  std::string storedName;  // as the table holds it, decoded
  std::string type;        // the table's own letter ("C", "N", "A", "$" ...)
  int width = -1;          // -1: the format does not say
  int decimals = -1;
  bool key = false;
  int offset = -1;  // .DBF: where the field's bytes stand in the record
  // Values that may be longer than the width says, or bytes (memos,
  // binary fields): a writer makes no room for a whole line once.
  bool unbounded = false;
  // Bytes whatever its letter says (a .DBF C, M or V with the binary
  // flag): a column of bytes in SQL, as G, P, Q and W are.
  bool binary = false;
};

struct TableInfo {
  std::string table;   // the file name without its last extension
  std::string file;    // the argument as given
  std::string format;  // "db" or "dbf"
  std::string version;
  std::uint64_t records = 0;
  std::string codepage;      // the name in force
  std::string codepageFrom;  // "-e", ".cpg", "language driver 0x57", "default"
  std::vector<Column> columns;  // with --deleted mark, "_deleted" first
};

struct Row {
  std::vector<Value> values;  // one per column of TableInfo
  bool deleted = false;
  // .DBF with -f dos: the record's stored bytes (readable 32 bytes past its
  // end), which the export's own line code formats whole; `values` then
  // holds nothing.
  const char* record = nullptr;
};
