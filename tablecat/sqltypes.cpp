// Column types, identifiers and literals of the sql format.
#include "tablecat/sqltypes.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace {

SqlType DbType(char t) {
  switch (t) {
    case 'I':  // a long
    case 'S': return SqlType::kInteger;
    case 'N':
    case '$': return SqlType::kDouble;
    case 'D': return SqlType::kDate;
    default: return SqlType::kText;  // A, and fields of a type not read (always NULL)
  }
}

SqlType DbfType(const Column& c) {
  if (c.type == "_deleted") return SqlType::kBoolean;
  if (c.binary) return SqlType::kBinary;
  switch (c.type[0]) {
    case 'N':
    case 'F':
    case 'Y': return SqlType::kNumeric;  // the stored digits, never rounded
    case 'I':
    case '+': return SqlType::kInteger;
    case 'O': return SqlType::kDouble;
    // VFP's double, or dBase's binary memo under the same letter.
    case 'B': return c.unbounded ? SqlType::kBinary : SqlType::kDouble;
    case 'D': return SqlType::kDate;
    case 'T':
    case '@': return SqlType::kTimestamp;
    case 'L': return SqlType::kBoolean;
    case 'G':
    case 'P':
    case 'Q':
    case 'W': return SqlType::kBinary;
    default: return SqlType::kText;  // C, V, M
  }
}

constexpr char kHex[] = "0123456789abcdef";

std::string AsciiLower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Whether a column before `upTo` is named `name`.
bool Repeated(const std::vector<std::string>& names, std::size_t upTo, const std::string& name) {
  return std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(upTo), name) !=
         names.begin() + static_cast<std::ptrdiff_t>(upTo);
}

bool Held(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The most CRs of a text written as char(13) pieces: at most 201 pieces,
// far from the shell's limit of 1000.
constexpr std::ptrdiff_t kMostJoinedCrs = 100;

// The bytes of s between quotes already written, each quote doubled.
void PutQuoted(Sink& sink, std::string_view s) {
  constexpr std::size_t kPiece = Sink::kMostRoom / 2;
  while (!s.empty()) {
    std::size_t n = s.size() < kPiece ? s.size() : kPiece;
    char* start = sink.Room(2 * n);
    char* o = start;
    for (std::size_t i = 0; i < n; ++i) {
      if (s[i] == '\'') *o++ = '\'';
      *o++ = s[i];
    }
    sink.Advance(static_cast<std::size_t>(o - start));
    s.remove_prefix(n);
  }
}

void PutText(Sink& sink, std::string_view s, bool sqlite) {
  if (!sqlite) {
    sink.Put('\'');
    PutQuoted(sink, s);
    sink.Put('\'');
    return;
  }
  // The sqlite3 shell drops a CR before a line end, even inside a string:
  // each CR is written as char(13), the pieces between joined with ||. A
  // chain of || is an expression as deep as it is long, and the shell
  // refuses one deeper than 1000: a text of more CRs is its UTF-8 bytes
  // as a hex literal made TEXT, of one depth whatever its length.
  if (std::count(s.begin(), s.end(), '\r') > kMostJoinedCrs) {
    sink.Append("CAST(X'");
    PutHex(sink, s);
    sink.Append("' AS TEXT)");
    return;
  }
  bool first = true;
  std::size_t at = 0;
  while (true) {
    std::size_t cr = s.find('\r', at);
    std::string_view piece = s.substr(at, cr == std::string_view::npos ? std::string_view::npos : cr - at);
    if (!piece.empty() || (first && cr == std::string_view::npos)) {
      if (!first) sink.Append("||");
      sink.Put('\'');
      PutQuoted(sink, piece);
      sink.Put('\'');
      first = false;
    }
    if (cr == std::string_view::npos) return;
    if (!first) sink.Append("||");
    sink.Append("char(13)");
    first = false;
    at = cr + 1;
  }
}

void PutBytes(Sink& sink, std::string_view bytes, bool sqlite) {
  sink.Append(sqlite ? "X'" : "'\\x");
  PutHex(sink, bytes);
  sink.Put('\'');
}

}  // namespace

std::size_t HexDigits(std::string_view bytes, char* out) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    out[2 * i] = kHex[c >> 4];
    out[2 * i + 1] = kHex[c & 15];
  }
  return 2 * bytes.size();
}

void PutHex(Sink& sink, std::string_view bytes) {
  constexpr std::size_t kPiece = Sink::kMostRoom / 2;
  while (!bytes.empty()) {
    std::size_t n = bytes.size() < kPiece ? bytes.size() : kPiece;
    sink.Advance(HexDigits(bytes.substr(0, n), sink.Room(2 * n)));
    bytes.remove_prefix(n);
  }
}

SqlNames StoredNames(const TableInfo& info) {
  SqlNames names{info.table, {}};
  for (const Column& c : info.columns) names.columns.push_back(c.name);
  return names;
}

SqlNames PostgresNames(const TableInfo& info, bool keepCase) {
  SqlNames names = StoredNames(info);
  if (keepCase) return names;
  names.table = AsciiLower(names.table);
  for (std::string& name : names.columns) name = AsciiLower(name);
  // The readers made the names unique with letter case ignored, so this
  // finds nothing today; it keeps the columns apart whatever they hold.
  for (std::size_t i = 0; i < names.columns.size(); ++i) {
    if (!Repeated(names.columns, i, names.columns[i])) continue;
    for (int n = 2;; ++n) {
      std::string candidate = names.columns[i] + "_" + std::to_string(n);
      if (!Repeated(names.columns, i, candidate) && !Held(names.columns, candidate)) {
        names.columns[i] = candidate;
        break;
      }
    }
  }
  return names;
}

std::vector<SqlType> SqlColumnTypes(const TableInfo& info) {
  std::vector<SqlType> types;
  for (const Column& c : info.columns) {
    types.push_back(c.type.empty() ? SqlType::kText : info.format == "db" ? DbType(c.type[0]) : DbfType(c));
  }
  return types;
}

const char* SqlTypeName(SqlType type, bool sqlite) {
  switch (type) {
    case SqlType::kInteger: return "INTEGER";
    case SqlType::kNumeric: return "NUMERIC";
    case SqlType::kDouble: return "DOUBLE PRECISION";
    case SqlType::kText: return "TEXT";
    case SqlType::kDate: return "DATE";
    case SqlType::kTimestamp: return "TIMESTAMP";
    case SqlType::kBoolean: return "BOOLEAN";
    case SqlType::kBinary: return sqlite ? "BLOB" : "BYTEA";
  }
  return "TEXT";
}

std::string SqlIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string SqlCreateTable(const SqlNames& names, const std::vector<SqlType>& types, bool sqlite) {
  std::string out = "CREATE TABLE " + SqlIdentifier(names.table) + " (";
  for (std::size_t i = 0; i < names.columns.size(); ++i) {
    if (i > 0) out += ", ";
    out += SqlIdentifier(names.columns[i]) + " " + SqlTypeName(types[i], sqlite);
  }
  return out + ")";
}

std::string SqlCreateTable(const TableInfo& info, const std::vector<SqlType>& types, bool sqlite) {
  return SqlCreateTable(StoredNames(info), types, sqlite);
}

void PutSqlValue(Sink& sink, const Value& v, SqlType type, bool sqlite) {
  switch (v.kind) {
    case ValueKind::kNull: sink.Append("NULL"); return;
    case ValueKind::kLogical: sink.Append(v.flag ? "TRUE" : "FALSE"); return;
    case ValueKind::kText:
      // Text kept in a binary column (a memo of a binary type that holds
      // text) is its bytes there.
      if (type == SqlType::kBinary) return PutBytes(sink, v.text, sqlite);
      return PutText(sink, v.text, sqlite);
    case ValueKind::kBinary:
      if (type == SqlType::kBinary) return PutBytes(sink, v.text, sqlite);
      // Bytes in a text column (a text memo that holds bytes): base64, as
      // the other formats write them.
      sink.Put('\'');
      PutBase64(sink, v.text);
      sink.Put('\'');
      return;
    case ValueKind::kDate:
    case ValueKind::kDateTime: return PutQuotedScalar(sink, v, '\'');
    default: sink.Advance(ScalarText(v, sink.Room(kMostScalarText)));
  }
}
