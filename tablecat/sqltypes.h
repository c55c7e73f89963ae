// tablecat: what the sql format and the database loaders share. Owns the
// column type each field becomes, the names a table and its columns take
// in PostgreSQL, quoted identifiers, the CREATE TABLE statement and the
// SQL literal of each value in either dialect. Calls the writers' sink and
// scalar text; called by the sql writer, COPY's text form and the loaders.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tablecat/value.h"
#include "tablecat/writer.h"

enum class SqlType { kInteger, kNumeric, kDouble, kText, kDate, kTimestamp, kBoolean, kBinary };

// The names a table's CREATE TABLE uses.
struct SqlNames {
  std::string table;
  std::vector<std::string> columns;
};

// The table's and its columns' names as stored (the sqlite dialect and
// --sqlite keep them so).
SqlNames StoredNames(const TableInfo& info);
// The names for PostgreSQL, which folds the names a user types unquoted to
// lower case (ASCII letters only, in a UTF-8 database): lowered the same
// way unless `keepCase`, then a column that lowering made equal to another
// gets the next suffix _2, _3 ... that no column holds.
SqlNames PostgresNames(const TableInfo& info, bool keepCase);

// One type a column, from the table's format and the field's own letter.
std::vector<SqlType> SqlColumnTypes(const TableInfo& info);
const char* SqlTypeName(SqlType type, bool sqlite);
// "name" with any double quote doubled.
std::string SqlIdentifier(std::string_view name);
// CREATE TABLE "table" ("col" TYPE, ...), without its semicolon.
std::string SqlCreateTable(const SqlNames& names, const std::vector<SqlType>& types, bool sqlite);
std::string SqlCreateTable(const TableInfo& info, const std::vector<SqlType>& types, bool sqlite);
// The literal of v for a column of `type`: NULL, a number, TRUE/FALSE, a
// quoted string (postgres: standard strings, quotes doubled; sqlite: a CR
// as char(13) joined with ||, or a text of many CRs as CAST(X'..' AS
// TEXT)), '\x..' or X'..' for bytes.
void PutSqlValue(Sink& sink, const Value& v, SqlType type, bool sqlite);
// Two lower-case hex digits a byte at `out` (2 * size bytes); their count.
std::size_t HexDigits(std::string_view bytes, char* out);
// The same for bytes of any length, straight into the sink.
void PutHex(Sink& sink, std::string_view bytes);
