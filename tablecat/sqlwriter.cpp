// sql: CREATE TABLE and multi-row INSERTs in one transaction, for
// PostgreSQL (psql -f FILE) or SQLite (sqlite3 DB < FILE).
#include <cstring>
#include <string>
#include <vector>

#include "tablecat/sqltypes.h"
#include "tablecat/writer.h"

namespace {

// Rows a statement: few enough statements that loading is quick, small
// enough that neither database holds much of one in memory.
constexpr std::size_t kRowsPerInsert = 500;

class SqlWriter : public Writer {
 public:
  SqlWriter(const Options& options, Sink& sink) : sink_(sink), sqlite_(options.dialect == Dialect::kSqlite) {}

  void Begin(const TableInfo& info) override {
    types_ = SqlColumnTypes(info);
    // Both settings are what the literals below are written for: no
    // backslash escapes in '...', and the text is UTF-8.
    if (!sqlite_) sink_.Append("SET standard_conforming_strings = on;\nSET client_encoding = 'UTF8';\n");
    sink_.Append("BEGIN;\n");
    sink_.Append(SqlCreateTable(info, types_, sqlite_));
    sink_.Append(";\n");
    insert_ = "INSERT INTO " + SqlIdentifier(info.table) + " VALUES\n";
  }

  void Write(const Row& row) override {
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
  void End(bool whole) override {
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
  std::vector<SqlType> types_;
  std::string insert_;
  std::size_t inStatement_ = 0;
};

}  // namespace

std::unique_ptr<Writer> MakeSqlWriter(const Options& options, Sink& sink) {
  return std::make_unique<SqlWriter>(options, sink);
}
