// tablecat: what the sql format and the SQLite loader share. Owns the
// column type each field becomes, quoted identifiers, the CREATE TABLE
// statement and the SQL literal of each value in either dialect. Calls
// the writers' sink and scalar text; called by the sql writer and the
// SQLite loader.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tablecat/value.h"
#include "tablecat/writer.h"

enum class SqlType { kInteger, kNumeric, kDouble, kText, kDate, kTimestamp, kBoolean, kBinary };

// One type a column, from the table's format and the field's own letter.
std::vector<SqlType> SqlColumnTypes(const TableInfo& info);
const char* SqlTypeName(SqlType type, bool sqlite);
// "name" with any double quote doubled.
std::string SqlIdentifier(std::string_view name);
// CREATE TABLE "table" ("col" TYPE, ...), without its semicolon.
std::string SqlCreateTable(const TableInfo& info, const std::vector<SqlType>& types, bool sqlite);
// The literal of v for a column of `type`: NULL, a number, TRUE/FALSE, a
// quoted string (postgres: standard strings, quotes doubled; sqlite: a CR
// as char(13) joined with ||, or a text of many CRs as CAST(X'..' AS
// TEXT)), '\x..' or X'..' for bytes.
void PutSqlValue(Sink& sink, const Value& v, SqlType type, bool sqlite);
