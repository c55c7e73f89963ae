// tablecat: PostgreSQL's COPY text form, the rows of the sql format's
// COPY script and of a load through COPY FROM STDIN. Owns how one value
// and one row are written in it; the column types come from the sql
// format's own. Calls the writers' sink and scalar text and the SQL
// layer's hex digits; called by the sql writer and the PostgreSQL loader.
#pragma once

#include <cstddef>
#include <vector>

#include "tablecat/sqltypes.h"
#include "tablecat/value.h"
#include "tablecat/writer.h"

// One value in COPY's text form: \N for null; text with backslash, tab,
// LF, CR escaped (\\ \t \n \r); bytes as \\x followed by hex; numbers,
// dates, timestamps, logicals (t/f) as PostgreSQL reads them.
void PutCopyValue(Sink& sink, const Value& v, SqlType type);
// A whole row: its values joined by tabs, ended by '\n'.
void PutCopyRow(Sink& sink, const Row& row, const std::vector<SqlType>& types);
// The most bytes any row of the table takes in COPY's text form, or 0 when
// that may be more than the sink's room at once (memos, bytes).
std::size_t CopyLineRoom(const TableInfo& info);
// PutCopyRow for a table whose CopyLineRoom is `lineRoom`, not 0: the
// line's room is made once, without reckoning it from the values.
void PutCopyRow(Sink& sink, const Row& row, const std::vector<SqlType>& types, std::size_t lineRoom);
