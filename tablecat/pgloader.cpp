// --postgres: one table's rows through COPY FROM STDIN, in one transaction.
#include "tablecat/pgloader.h"

#include <libpq-fe.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hostfiles.h"
#include "tablecat/copytext.h"
#include "tablecat/sqltypes.h"
#include "tablecat/warnings.h"

namespace {

// What the host may hold of our rows unsent. With its default (about
// 200 KB, less than one piece of rows) making the rows and the server's
// reading of them hardly overlapped: a load took a tenth longer than the
// same rows made in one process and sent by another (a pipe into psql).
constexpr int kSendBuffer = 4 << 20;

// What a password given in a connection string looks like in it, found
// without libpq, since libpq's own complaint about a malformed string
// quotes the string: the userinfo after "user:" in a URI, and the value
// of every password key (a URI's query or key=value pairs).
void RawSecrets(std::string_view conninfo, std::vector<std::string>* secrets) {
  for (std::string_view scheme : {"postgresql://", "postgres://"}) {
    if (conninfo.substr(0, scheme.size()) != scheme) continue;
    std::string_view rest = conninfo.substr(scheme.size());
    std::size_t at = rest.rfind('@');
    if (at == std::string_view::npos) break;
    std::string_view userinfo = rest.substr(0, at);
    if (std::size_t colon = userinfo.find(':'); colon != std::string_view::npos) {
      secrets->emplace_back(userinfo.substr(colon + 1));
    }
  }
  constexpr std::string_view kKey = "password";
  for (std::size_t at = conninfo.find(kKey); at != std::string_view::npos; at = conninfo.find(kKey, at + 1)) {
    std::size_t i = at + kKey.size();
    while (i < conninfo.size() && conninfo[i] == ' ') ++i;
    if (i == conninfo.size() || conninfo[i] != '=') continue;
    ++i;
    while (i < conninfo.size() && conninfo[i] == ' ') ++i;
    std::size_t end = i;
    if (end < conninfo.size() && conninfo[end] == '\'') {
      for (++end; end < conninfo.size() && conninfo[end] != '\''; ++end) {
        if (conninfo[end] == '\\') ++end;
      }
      end = std::min(end + 1, conninfo.size());
    } else {
      while (end < conninfo.size() && conninfo[end] != ' ' && conninfo[end] != '&') ++end;
    }
    secrets->emplace_back(conninfo.substr(i, end - i));
    // A quoted value is hidden without its quotes too.
    if (end - i > 2 && conninfo[i] == '\'') secrets->emplace_back(conninfo.substr(i + 1, end - i - 2));
  }
}

// Every form of a password the connection string holds: as written, and
// as libpq reads it (a URI's percent escapes undone).
std::vector<std::string> Secrets(const std::string& conninfo) {
  std::vector<std::string> secrets;
  RawSecrets(conninfo, &secrets);
  if (PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), nullptr); options != nullptr) {
    for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
      if (o->val != nullptr && std::string_view(o->keyword) == "password") secrets.emplace_back(o->val);
    }
    PQconninfoFree(options);
  }
  return secrets;
}

// `text` with every secret replaced, the longest first so that a password
// holding another is hidden whole.
std::string Hidden(std::string text, std::vector<std::string> secrets) {
  std::sort(secrets.begin(), secrets.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  for (const std::string& secret : secrets) {
    if (secret.empty()) continue;
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
      text.replace(at, secret.size(), "***");
    }
  }
  return text;
}

// PostgreSQL's message on one line: its lines (the message, DETAIL, HINT,
// CONTEXT) joined by a space, the blanks that indent or align them dropped.
std::string OneLine(const char* message) {
  std::string out;
  bool blank = false;
  for (const char* p = message != nullptr ? message : ""; *p != '\0'; ++p) {
    bool space = *p == '\n' || *p == '\t' || *p == ' ' || *p == '\r';
    if (space) {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += *p;
  }
  return out.empty() ? "no reason given" : out;
}

// "the database D on H", as libpq settled them (the PG... variables and
// its defaults included).
std::string Where(const PGconn* conn) {
  const char* db = conn != nullptr ? PQdb(conn) : nullptr;
  const char* host = conn != nullptr ? PQhost(conn) : nullptr;
  std::string where = std::string("the database ") + (db != nullptr && *db ? db : "(default)");
  if (host != nullptr && *host) where += std::string(" on ") + host;
  return where;
}

struct ConnectionCloser {
  void operator()(PGconn* conn) const { PQfinish(conn); }
};
using Connection = std::unique_ptr<PGconn, ConnectionCloser>;

struct ResultClearer {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultClearer>;

// A connection made, or null with the reason in *error.
Connection Connect(const std::string& conninfo, std::string* error) {
  Connection conn(PQconnectdb(conninfo.c_str()));
  if (conn == nullptr) {
    *error = "cannot connect to PostgreSQL: out of memory";
    return nullptr;
  }
  // Our text is UTF-8 whatever the database's encoding, which libpq
  // would otherwise take the client's to be: a LATIN1 database then
  // stores each byte of it as a character of its own.
  if (PQstatus(conn.get()) == CONNECTION_OK && PQsetClientEncoding(conn.get(), "UTF8") == 0) return conn;
  std::vector<std::string> secrets = Secrets(conninfo);
  if (const char* pass = PQpass(conn.get()); pass != nullptr) secrets.emplace_back(pass);
  *error = Hidden("cannot connect to " + Where(conn.get()) + ": " + OneLine(PQerrorMessage(conn.get())), secrets);
  return nullptr;
}

class PostgresLoader : public Writer {
 public:
  explicit PostgresLoader(const Options& options)
      : conninfo_(options.postgres),
        replace_(options.replace),
        keepCase_(options.keepCase),
        quiet_(options.quiet),
        sink_(Drain, this) {}

  ~PostgresLoader() override { End(false); }

  void Begin(const TableInfo& info) override {
    conn_ = Connect(conninfo_, &failure_);
    if (conn_ == nullptr) return;
    secrets_ = Secrets(conninfo_);
    PlatWidenSendBuffer(PQsocket(conn_.get()), kSendBuffer);
    file_ = info.file;
    PQsetNoticeReceiver(conn_.get(), Notice, this);
    if (const char* pass = PQpass(conn_.get()); pass != nullptr) secrets_.emplace_back(pass);
    SqlNames named = PostgresNames(info, keepCase_);
    types_ = SqlColumnTypes(info);
    name_ = named.table;
    table_ = SqlIdentifier(name_);
    if (!Run("BEGIN", "cannot start a transaction")) return;
    open_ = true;
    if (!ClearTheWay()) return;
    if (!Run(SqlCreateTable(named, types_, false), "cannot create the table " + table_)) return;
    std::string copy = "COPY " + table_;
    for (std::size_t i = 0; i < named.columns.size(); ++i) {
      copy += (i == 0 ? " (" : ", ") + SqlIdentifier(named.columns[i]);
    }
    if (!named.columns.empty()) copy += ")";
    Result result(PQexec(conn_.get(), (copy + " FROM STDIN").c_str()));
    if (PQresultStatus(result.get()) != PGRES_COPY_IN) return Fail("cannot start the rows of " + table_, result.get());
    copying_ = true;
  }

  void Write(const Row& row) override {
    PutCopyRow(sink_, row, types_);
    if (sink_.Failed() && failure_.empty()) Fail("cannot send the rows of " + table_, nullptr);
  }

  // Commits a table read and sent whole; anything else is rolled back,
  // leaving the database as it was before the table (a table it replaced
  // included).
  void End(bool whole) override {
    if (conn_ == nullptr) return;
    bool keep = whole && failure_.empty();
    if (copying_) {
      copying_ = false;
      if (keep && !sink_.Finish()) {
        Fail("cannot send the rows of " + table_, nullptr);
        keep = false;
      }
      // Ended with a message, COPY fails on the server's side: nothing of
      // a table cut short is stored.
      PQputCopyEnd(conn_.get(), keep ? nullptr : "tablecat did not read the table whole");
      bool copied = keep;
      while (Result result{PQgetResult(conn_.get())}) {
        if (keep && PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
          failure_.clear();
          Fail("refused the rows of " + table_, result.get(), true);
          copied = false;
        }
      }
      keep = copied;
    }
    if (open_) {
      open_ = false;
      if (keep && Run("COMMIT", "cannot commit the table " + table_)) return;
      Result rollback(PQexec(conn_.get(), "ROLLBACK"));
    }
    conn_.reset();
  }

 private:
  // The server's notices: libpq would print them as they come, on lines of
  // their own. What we ask for tells of nothing to act on (a table
  // --replace found no table to drop) and is dropped; a warning is one of
  // ours, unless -q.
  static void Notice(void* owner, const PGresult* notice) {
    auto* self = static_cast<PostgresLoader*>(owner);
    const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (self->quiet_ || severity == nullptr || std::string_view(severity) != "WARNING") return;
    SayError(self->file_, Hidden(OneLine(PQresultErrorMessage(notice)), self->secrets_));
  }

  static bool Drain(void* owner, const char* bytes, std::size_t n) {
    auto* self = static_cast<PostgresLoader*>(owner);
    return PQputCopyData(self->conn_.get(), bytes, static_cast<int>(n)) == 1;
  }

  // A table of that name in the schema that CREATE TABLE makes it in,
  // compared exactly as the quoted identifier is: an error, or dropped
  // with --replace. Any other object of that name is left for CREATE
  // TABLE to refuse in its own words.
  bool ClearTheWay() {
    if (replace_) return Run("DROP TABLE IF EXISTS " + table_, "cannot replace the table " + table_);
    const char* find = "SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = current_schema() AND tablename = $1";
    const char* values[] = {name_.c_str()};
    Result result(PQexecParams(conn_.get(), find, 1, nullptr, values, nullptr, nullptr, 0));
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
      Fail("cannot read its tables", result.get());
      return false;
    }
    if (PQntuples(result.get()) == 0) return true;
    failure_ = Where(conn_.get()) + " already has a table " + table_ + " (--replace replaces it)";
    return false;
  }

  bool Run(const std::string& sql, const std::string& what) {
    Result result(PQexec(conn_.get(), sql.c_str()));
    if (PQresultStatus(result.get()) == PGRES_COMMAND_OK) return true;
    Fail(what, result.get());
    return false;
  }

  // "WHAT (the database D on H): PostgreSQL's words", or with `subject`
  // "the database D on H WHAT: ...". The words are the result's, else the
  // connection's.
  void Fail(const std::string& what, const PGresult* result, bool subject = false) {
    if (!failure_.empty()) return;
    const char* words = result != nullptr ? PQresultErrorMessage(result) : "";
    if (words == nullptr || *words == '\0') words = PQerrorMessage(conn_.get());
    std::string head = subject ? Where(conn_.get()) + " " + what : what + " (" + Where(conn_.get()) + ")";
    failure_ = Hidden(head + ": " + OneLine(words), secrets_);
  }

  std::string conninfo_;
  bool replace_;
  bool keepCase_;
  bool quiet_;
  std::string file_;  // the table as the user named it
  Connection conn_;
  std::vector<std::string> secrets_;
  std::vector<SqlType> types_;
  std::string name_;   // the table's name in PostgreSQL
  std::string table_;  // the same quoted
  bool open_ = false;     // a transaction is open
  bool copying_ = false;  // COPY is taking rows
  Sink sink_;             // the rows' text, to COPY in large pieces
};

}  // namespace

bool PostgresBuiltIn() { return true; }

bool CheckConnectionString(const std::string& conninfo, std::string* error) {
  char* complaint = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &complaint);
  if (options != nullptr) {
    PQconninfoFree(options);
    return true;
  }
  *error = Hidden("--postgres: not a connection string libpq reads: " + OneLine(complaint), Secrets(conninfo));
  PQfreemem(complaint);
  return false;
}

bool CheckServer(const std::string& conninfo, std::string* error) { return Connect(conninfo, error) != nullptr; }

std::unique_ptr<Writer> MakePostgresLoader(const Options& options) {
  return std::make_unique<PostgresLoader>(options);
}
