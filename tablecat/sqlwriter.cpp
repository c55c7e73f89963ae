// sql: CREATE TABLE and the rows in one transaction, for PostgreSQL
// (psql -f FILE: COPY FROM stdin as pg_dump writes it, or multi-row
// INSERTs) or SQLite (sqlite3 DB < FILE: multi-row INSERTs).
#include <cstring>
#include <string>
#include <vector>

#include "tablecat/copytext.h"
#include "tablecat/sqltypes.h"
#include "tablecat/writer.h"

namespace {

// Rows a statement: few enough statements that loading is quick, small
// enough that neither database holds much of one in memory.
constexpr std::size_t kRowsPerInsert = 500;

// COPY "t" ("a", "b") FROM stdin; a table of no columns lists none.
std::string CopyStatement(const SqlNames& names) {
  std::string out = "COPY " + SqlIdentifier(names.table);
  for (std::size_t i = 0; i < names.columns.size(); ++i) {
    out += i == 0 ? " (" : ", ";
    out += SqlIdentifier(names.columns[i]);
  }
  if (!names.columns.empty()) out += ')';
  return out + " FROM stdin;\n";
}

class SqlWriter : public Writer {
 public:
  SqlWriter(const Options& options, Sink& sink)
      : sink_(sink),
        sqlite_(options.dialect == Dialect::kSqlite),
        copy_(!sqlite_ && !options.inserts),
        replace_(options.replace),
        keepCase_(options.keepCase) {}

  void Begin(const TableInfo& info) override {
    // SQLite has no table without columns; PostgreSQL has, and its rows
    // are empty lines of COPY, or INSERTs one by one, as a row of no
    // values cannot be listed.
    if (info.columns.empty() && sqlite_) {
      failure_ = "a table without fields cannot be stored in SQLite";
      return;
    }
    begun_ = true;
    types_ = SqlColumnTypes(info);
    SqlNames names = sqlite_ ? StoredNames(info) : PostgresNames(info, keepCase_);
    table_ = SqlIdentifier(names.table);
    // Both settings are what the literals below are written for: no
    // backslash escapes in '...', and the text is UTF-8.
    if (!sqlite_) sink_.Append("SET standard_conforming_strings = on;\nSET client_encoding = 'UTF8';\n");
    sink_.Append("BEGIN;\n");
    if (replace_) sink_.Append("DROP TABLE IF EXISTS " + table_ + ";\n");
    sink_.Append(SqlCreateTable(names, types_, sqlite_));
    sink_.Append(";\n");
    if (copy_) sink_.Append(CopyStatement(names));
    lineRoom_ = CopyLineRoom(info);
    insert_ = "INSERT INTO " + table_ + " VALUES\n";
  }

  void Write(const Row& row) override {
    if (copy_) return lineRoom_ != 0 ? PutCopyRow(sink_, row, types_, lineRoom_) : PutCopyRow(sink_, row, types_);
    if (types_.empty()) return sink_.Append("INSERT INTO " + table_ + " DEFAULT VALUES;\n");
    sink_.Append(inStatement_ == 0 ? std::string_view(insert_) : std::string_view(",\n"));
    sink_.Put('(');
    for (std::size_t i = 0; i < row.values.size(); ++i) {
      if (i > 0) sink_.Put(',');
      PutSqlValue(sink_, row.values[i], types_[i], sqlite_);
    }
    sink_.Put(')');
    if (++inStatement_ == kRowsPerInsert) EndInsert();
  }

  // A table that was not read whole is rolled back, never half loaded.
  // Its COPY data is ended first, else psql would read the ROLLBACK as a
  // row: every row is written whole, so the end marker starts a line.
  void End(bool whole) override {
    if (!begun_) return;
    if (copy_) sink_.Append("\\.\n");
    EndInsert();
    sink_.Append(whole ? "COMMIT;\n" : "ROLLBACK;\n");
  }

 private:
  void EndInsert() {
    if (inStatement_ == 0) return;
    sink_.Append(";\n");
    inStatement_ = 0;
  }

  Sink& sink_;
  bool sqlite_;
  bool copy_;
  bool replace_;
  bool keepCase_;
  std::vector<SqlType> types_;
  std::size_t lineRoom_ = 0;  // of every COPY row; 0: reckoned row by row
  std::string table_;
  std::string insert_;
  bool begun_ = false;
  std::size_t inStatement_ = 0;
};

}  // namespace

std::unique_ptr<Writer> MakeSqlWriter(const Options& options, Sink& sink) {
  return std::make_unique<SqlWriter>(options, sink);
}
