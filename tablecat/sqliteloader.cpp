// --sqlite: one table's rows through a prepared INSERT, in one transaction.
#include "tablecat/sqliteloader.h"

#include <sqlite3.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "tablecat/sqltypes.h"

namespace {

// A relative name is given its folder, so that a name the library would
// read as an address of its own (":memory:", "file:...") is a file too.
std::string LibraryPath(const std::string& path) { return path[0] == '/' ? path : "./" + path; }

// The one connection of this process: no other thread shares it, so the
// library's own locking is left out.
sqlite3* OpenDatabase(const std::string& path, std::string* error) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(LibraryPath(path).c_str(), &db, flags, nullptr) != SQLITE_OK) {
    *error = "cannot open the database " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close_v2(db);
    return nullptr;
  }
  // Another program writing the database is waited for, a while.
  sqlite3_busy_timeout(db, 10000);
  return db;
}

class SqliteLoader : public Writer {
 public:
  explicit SqliteLoader(const Options& options) : path_(options.sqlite), replace_(options.replace) {
    db_ = OpenDatabase(path_, &failure_);
  }

  ~SqliteLoader() override {
    End(false);
    sqlite3_close_v2(db_);
  }

  void Begin(const TableInfo& info) override {
    if (db_ == nullptr) return;
    if (info.columns.empty()) {
      failure_ = "a table without fields cannot be stored in SQLite";
      return;
    }
    types_ = SqlColumnTypes(info);
    table_ = SqlIdentifier(info.table);
    // The write lock is taken now, so that what is checked below still
    // holds when the table is created.
    if (!Run("BEGIN IMMEDIATE", "cannot start writing")) return;
    if (!ClearTheWay(info.table)) return;
    if (!Run(SqlCreateTable(info, types_, true), "cannot create the table " + table_)) return;
    std::string insert = "INSERT INTO " + table_ + " VALUES (?";
    for (std::size_t i = 1; i < types_.size(); ++i) insert += ",?";
    insert += ")";
    if (sqlite3_prepare_v3(db_, insert.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &insert_, nullptr) != SQLITE_OK) {
      Fail("cannot prepare the rows of " + table_);
      return;
    }
    scalars_.resize(types_.size() * kMostScalarText);
    texts_.resize(types_.size());
  }

  void Write(const Row& row) override {
    ++rows_;
    for (std::size_t i = 0; i < row.values.size(); ++i) {
      if (Bind(static_cast<int>(i), row.values[i]) != SQLITE_OK) return Fail(RowText());
    }
    int rc = sqlite3_step(insert_);
    sqlite3_reset(insert_);
    if (rc != SQLITE_DONE) Fail(RowText());
  }

  // Commits a table read whole; anything else is rolled back, leaving the
  // database as it was before the table (a table it replaced included).
  void End(bool whole) override {
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    if (db_ == nullptr || sqlite3_get_autocommit(db_)) return;
    if (whole && failure_.empty() && Run("COMMIT", "cannot commit the table " + table_)) return;
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }

 private:
  // A table of the same name (SQLite ignores the letter case of ASCII
  // letters in names, and so does this) is an error, or dropped with
  // --replace. Any other object of that name is left for CREATE TABLE to
  // refuse in its own words.
  bool ClearTheWay(const std::string& name) {
    sqlite3_stmt* find = nullptr;
    const char* sql = "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE";
    int rc = sqlite3_prepare_v2(db_, sql, -1, &find, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_bind_text(find, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
      rc = sqlite3_step(find);
    }
    sqlite3_finalize(find);
    if (rc == SQLITE_DONE) return true;
    if (rc != SQLITE_ROW) {
      Fail("cannot read its tables");
      return false;
    }
    if (!replace_) {
      failure_ = "the database " + path_ + " already has a table " + table_ + " (--replace replaces it)";
      return false;
    }
    return Run("DROP TABLE main." + table_, "cannot replace the table " + table_);
  }

  // Text and bytes are bound where they stand: the reader keeps them until
  // its next record, past this row's step.
  int Bind(int i, const Value& v) {
    int at = i + 1;
    SqlType type = types_[static_cast<std::size_t>(i)];
    switch (v.kind) {
      case ValueKind::kNull: return sqlite3_bind_null(insert_, at);
      case ValueKind::kLogical: return sqlite3_bind_int(insert_, at, v.flag ? 1 : 0);
      case ValueKind::kInteger: return sqlite3_bind_int64(insert_, at, v.integer);
      case ValueKind::kDouble: return sqlite3_bind_double(insert_, at, v.real);
      case ValueKind::kBinary:
        if (type != SqlType::kBinary) return BindBase64(i, v.text);
        return BindBytes(at, v.text);
      case ValueKind::kText:
        if (type == SqlType::kBinary) return BindBytes(at, v.text);
        return BindText(at, v.text.data(), v.text.size());
      case ValueKind::kDecimal:
        // As text: a NUMERIC column keeps it as the integer or double it
        // is exactly, or as its digits when no double holds them.
        return BindText(at, v.text.data(), v.text.size());
      default: {
        char* out = &scalars_[static_cast<std::size_t>(i) * kMostScalarText];
        return BindText(at, out, ScalarText(v, out));
      }
    }
  }

  // A null pointer would bind NULL: an empty text or blob points somewhere.
  int BindText(int at, const char* s, std::size_t n) {
    return sqlite3_bind_text64(insert_, at, n ? s : "", n, SQLITE_STATIC, SQLITE_UTF8);
  }
  int BindBytes(int at, std::string_view b) {
    return sqlite3_bind_blob64(insert_, at, b.empty() ? "" : b.data(), b.size(), SQLITE_STATIC);
  }
  // Bytes in a text column (a text memo that holds bytes) are their base64,
  // as in the other formats.
  int BindBase64(int i, std::string_view bytes) {
    std::string& text = texts_[static_cast<std::size_t>(i)];
    text.resize(Base64Size(bytes.size()));
    text.resize(Base64(bytes, text.data()));
    return BindText(i + 1, text.data(), text.size());
  }

  std::string RowText() const { return "cannot store its row " + std::to_string(rows_) + " in " + table_; }

  bool Run(const std::string& sql, const std::string& what) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    Fail(what);
    return false;
  }

  void Fail(const std::string& what) {
    if (failure_.empty()) failure_ = what + " (database " + path_ + "): " + sqlite3_errmsg(db_);
  }

  std::string path_;
  bool replace_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  std::vector<SqlType> types_;
  std::string table_;
  std::vector<char> scalars_;       // each column's date text, kMostScalarText bytes apiece
  std::vector<std::string> texts_;  // each column's base64
  std::uint64_t rows_ = 0;
};

}  // namespace

bool CheckDatabase(const std::string& path, std::string* error) {
  sqlite3* db = OpenDatabase(path, error);
  if (db == nullptr) return false;
  bool ok = true;
  // The library opens a write-protected file for reading without a word.
  if (sqlite3_db_readonly(db, "main") == 1) {
    *error = "cannot write the database " + path + ": permission denied";
    ok = false;
  } else if (sqlite3_exec(db, "SELECT count(*) FROM main.sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
    *error = "cannot load into " + path + ": " + sqlite3_errmsg(db);
    ok = false;
  }
  sqlite3_close_v2(db);
  return ok;
}

std::unique_ptr<Writer> MakeSqliteLoader(const Options& options) { return std::make_unique<SqliteLoader>(options); }
