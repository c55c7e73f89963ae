// --sqlite: one table's rows through a prepared INSERT, in one transaction.
#include "tablecat/sqliteloader.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "tablecat/sqltypes.h"

namespace {

// A relative name is given its folder, so that a name the library would
// read as an address of its own (":memory:", "file:...") is a file too.
std::string LibraryPath(const std::string& path) { return path[0] == '/' ? path : "./" + path; }

// Rows a step: a statement of many rows is started, has its table's
// cursor opened and is finished once for all of them instead of once a
// row, which for rows of a few short fields was a fifth of the load's
// work. The rows' text waits in the loader's own buffer meanwhile; past
// kMostHeld bytes of it (long memos) the rows held go in at once, one a
// step, so that memory stays small.
constexpr int kRowsPerStep = 64;
constexpr std::size_t kMostHeld = std::size_t{1} << 20;

// A value of a row waiting for its step: a number, or text or bytes at
// `at` in the loader's buffer.
struct Held {
  enum class As : std::uint8_t { kNull, kInteger, kDouble, kText, kBlob };
  As as = As::kNull;
  std::int64_t integer = 0;
  double real = 0;
  std::size_t at = 0, size = 0;
};

// The held rows' text and bytes, one after another. Room is made without
// filling it, since a date's room is much larger than its text.
class HeldBytes {
 public:
  char* Room(std::size_t n) {
    if (size_ + n > capacity_) Grow(size_ + n);
    return bytes_.get() + size_;
  }
  void Advance(std::size_t n) { size_ += n; }
  const char* Data() const { return bytes_.get(); }
  std::size_t Size() const { return size_; }
  void Clear() { size_ = 0; }

 private:
  void Grow(std::size_t least) {
    std::size_t capacity = capacity_ ? 2 * capacity_ : 4096;
    while (capacity < least) capacity *= 2;
    auto bytes = std::make_unique<char[]>(capacity);
    if (size_) std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0, capacity_ = 0;
};

// The one connection of this process: no other thread shares it, so the
// library's own locking is left out.
sqlite3* OpenDatabase(const std::string& path, std::string* error) {
  // The library's count of its memory in use takes a lock on every
  // allocation, and a row's step makes several; nothing here reads it.
  static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  (void)configured;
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
    // As many rows a step as the library takes parameters in a statement.
    int most = sqlite3_limit(db_, SQLITE_LIMIT_VARIABLE_NUMBER, -1) / static_cast<int>(types_.size());
    rowsPerStep_ = most < kRowsPerStep ? (most < 1 ? 1 : most) : kRowsPerStep;
    if (!Prepare(1, &insert_) || (rowsPerStep_ > 1 && !Prepare(rowsPerStep_, &insertMany_))) return;
    held_.resize(static_cast<std::size_t>(rowsPerStep_) * types_.size());
    heldBytes_.Clear();
    heldRows_ = 0;
  }

  void Write(const Row& row) override {
    Held* out = &held_[static_cast<std::size_t>(heldRows_) * types_.size()];
    for (std::size_t i = 0; i < row.values.size(); ++i) Hold(row.values[i], types_[i], out[i]);
    ++heldRows_;
    if (heldRows_ == rowsPerStep_ && rowsPerStep_ > 1) {
      StepMany();
    } else if (heldRows_ == rowsPerStep_ || heldBytes_.Size() > kMostHeld) {
      StepEach();
    }
  }

  // Commits a table read whole; anything else is rolled back, leaving the
  // database as it was before the table (a table it replaced included).
  void End(bool whole) override {
    if (whole && failure_.empty()) StepEach();
    sqlite3_finalize(insert_);
    sqlite3_finalize(insertMany_);
    insert_ = insertMany_ = nullptr;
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

  // INSERT INTO "table" VALUES (?,...) with `rows` rows.
  bool Prepare(int rows, sqlite3_stmt** statement) {
    std::string row = "(?";
    for (std::size_t i = 1; i < types_.size(); ++i) row += ",?";
    row += ")";
    std::string insert = "INSERT INTO " + table_ + " VALUES " + row;
    for (int r = 1; r < rows; ++r) insert += "," + row;
    if (sqlite3_prepare_v3(db_, insert.c_str(), -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) == SQLITE_OK) {
      return true;
    }
    Fail("cannot prepare the rows of " + table_);
    return false;
  }

  // What v is stored as: its text and bytes copied, since the reader keeps
  // them only until its next record, and this row waits for later ones.
  void Hold(const Value& v, SqlType type, Held& h) {
    h.at = heldBytes_.Size();
    h.size = 0;
    switch (v.kind) {
      case ValueKind::kNull: h.as = Held::As::kNull; return;
      case ValueKind::kLogical: h.as = Held::As::kInteger, h.integer = v.flag ? 1 : 0; return;
      case ValueKind::kInteger: h.as = Held::As::kInteger, h.integer = v.integer; return;
      case ValueKind::kDouble: h.as = Held::As::kDouble, h.real = v.real; return;
      case ValueKind::kBinary:
        // Bytes in a text column (a text memo that holds bytes) are their
        // base64, as in the other formats.
        if (type != SqlType::kBinary) {
          h.as = Held::As::kText;
          h.size = Base64(v.text, heldBytes_.Room(Base64Size(v.text.size())));
          heldBytes_.Advance(h.size);
          return;
        }
        return HoldBytes(Held::As::kBlob, v.text, h);
      case ValueKind::kText: return HoldBytes(type == SqlType::kBinary ? Held::As::kBlob : Held::As::kText, v.text, h);
      case ValueKind::kDecimal:
        // As text: a NUMERIC column keeps it as the integer or double it
        // is exactly, or as its digits when no double holds them.
        return HoldBytes(Held::As::kText, v.text, h);
      default:
        h.as = Held::As::kText;
        h.size = ScalarText(v, heldBytes_.Room(kMostScalarText));
        heldBytes_.Advance(h.size);
    }
  }
  void HoldBytes(Held::As as, std::string_view bytes, Held& h) {
    h.as = as;
    h.size = bytes.size();
    if (h.size) std::memcpy(heldBytes_.Room(h.size), bytes.data(), h.size);
    heldBytes_.Advance(h.size);
  }

  // The held rows, all in one step of the statement of that many.
  void StepMany() {
    const std::uint64_t first = rows_ + 1;
    for (int r = 0; r < heldRows_; ++r) {
      if (!BindRow(insertMany_, r, r * static_cast<int>(types_.size()))) return;
    }
    Step(insertMany_, first, rows_ + static_cast<std::uint64_t>(heldRows_));
    Release();
  }

  // The held rows, one a step.
  void StepEach() {
    for (int r = 0; r < heldRows_ && failure_.empty(); ++r) {
      if (!BindRow(insert_, r, 0)) return;
      Step(insert_, rows_ + 1, rows_ + 1);
      ++rows_;
    }
    heldRows_ = 0;
    heldBytes_.Clear();
  }

  void Release() {
    rows_ += static_cast<std::uint64_t>(heldRows_);
    heldRows_ = 0;
    heldBytes_.Clear();
  }

  // Binds held row r from parameter first + 1 on. Text and bytes are bound
  // where they stand in the buffer, which grows no more until the step.
  bool BindRow(sqlite3_stmt* statement, int r, int first) {
    const Held* row = &held_[static_cast<std::size_t>(r) * types_.size()];
    for (std::size_t i = 0; i < types_.size(); ++i) {
      if (Bind(statement, first + static_cast<int>(i) + 1, row[i]) != SQLITE_OK) {
        Fail(RowText(rows_ + static_cast<std::uint64_t>(r) + 1, rows_ + static_cast<std::uint64_t>(r) + 1));
        return false;
      }
    }
    return true;
  }

  // A null pointer would bind NULL: an empty text or blob points somewhere.
  int Bind(sqlite3_stmt* statement, int at, const Held& h) {
    const char* bytes = h.size ? heldBytes_.Data() + h.at : "";
    switch (h.as) {
      case Held::As::kNull: return sqlite3_bind_null(statement, at);
      case Held::As::kInteger: return sqlite3_bind_int64(statement, at, h.integer);
      case Held::As::kDouble: return sqlite3_bind_double(statement, at, h.real);
      case Held::As::kText: return sqlite3_bind_text64(statement, at, bytes, h.size, SQLITE_STATIC, SQLITE_UTF8);
      case Held::As::kBlob: return sqlite3_bind_blob64(statement, at, bytes, h.size, SQLITE_STATIC);
    }
    return SQLITE_MISUSE;
  }

  void Step(sqlite3_stmt* statement, std::uint64_t first, std::uint64_t last) {
    int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE) Fail(RowText(first, last));
  }

  std::string RowText(std::uint64_t first, std::uint64_t last) const {
    if (first == last) return "cannot store its row " + std::to_string(first) + " in " + table_;
    return "cannot store its rows " + std::to_string(first) + " to " + std::to_string(last) + " in " + table_;
  }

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
  sqlite3_stmt* insert_ = nullptr;      // one row
  sqlite3_stmt* insertMany_ = nullptr;  // rowsPerStep_ rows
  std::vector<SqlType> types_;
  std::string table_;
  int rowsPerStep_ = 1;
  std::vector<Held> held_;  // the held rows' values, a row after another
  HeldBytes heldBytes_;     // their text and bytes
  int heldRows_ = 0;
  std::uint64_t rows_ = 0;  // rows stepped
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
