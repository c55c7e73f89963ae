// The sink, the writers' factory, and the text of numbers and dates.
#include "tablecat/writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "tablecat/pgloader.h"
#include "tablecat/sqliteloader.h"

std::unique_ptr<Writer> MakeCsvWriter(const Options& options, Sink& sink);
std::unique_ptr<Writer> MakeTsvWriter(const Options& options, Sink& sink);
std::unique_ptr<Writer> MakeJsonlWriter(Sink& sink);
std::unique_ptr<Writer> MakeDosWriter(Sink& sink);
std::unique_ptr<Writer> MakeSqlWriter(const Options& options, Sink& sink);
std::unique_ptr<Writer> MakeSchemaWriter(Sink& sink);
std::unique_ptr<Writer> MakeInfoWriter(Sink& sink);
#ifdef TABLECAT_XLSX
std::unique_ptr<Writer> MakeXlsxWriter(Sink& sink);
#endif
std::unique_ptr<Writer> MakeParquetWriter(const Options& options, Sink& sink);

void Sink::Append(std::string_view s) {
  while (!s.empty()) {
    std::size_t n = s.size() < kMostRoom ? s.size() : kMostRoom;
    std::memcpy(Room(n), s.data(), n);
    Advance(n);
    s.remove_prefix(n);
  }
}

std::unique_ptr<Writer> MakeWriter(const Options& options, Sink& sink) {
  if (!options.sqlite.empty()) return MakeSqliteLoader(options);
  if (!options.postgres.empty()) return MakePostgresLoader(options);
  if (options.schema) return MakeSchemaWriter(sink);
  if (options.info) return MakeInfoWriter(sink);
  switch (options.format) {
    case Format::kCsv: return MakeCsvWriter(options, sink);
    case Format::kTsv: return MakeTsvWriter(options, sink);
    case Format::kJsonl: return MakeJsonlWriter(sink);
    case Format::kSql: return MakeSqlWriter(options, sink);
    case Format::kDos: return MakeDosWriter(sink);
#ifdef TABLECAT_XLSX
    case Format::kXlsx: return MakeXlsxWriter(sink);
#else
    // Refused as a usage error in a build without the library.
    case Format::kXlsx: return nullptr;
#endif
    case Format::kParquet: return MakeParquetWriter(options, sink);
  }
  return nullptr;
}

namespace {

char* Digits(char* o, int value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    o[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return o + width;
}

}  // namespace

// The text of a double that is m / 10^k for a whole m below 10^15 and k
// at most 4 (whole numbers, money, rates: nearly every stored number), or
// 0 for any other. For the least such k, m / 10^k is the double itself (a
// division is rounded as reading the decimal back is), so m's digits with
// k decimals are the shortest text that reads back; no other m of that k
// comes near enough, values being this far below 2^53.
std::size_t FewDecimalsText(double value, char* out) {
  static constexpr double kScale[] = {1, 10, 100, 1000, 10000};
  if (value == 0 || !(value > -1e15 && value < 1e15)) return 0;
  for (int k = 0; k < 5; ++k) {
    double scaled = value * kScale[k];
    if (!(scaled > -1e15 && scaled < 1e15)) return 0;
    // The nearest whole number; which way a half goes does not matter, the
    // test below keeps only an m that gives the value back.
    auto m = static_cast<std::int64_t>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
    if (static_cast<double>(m) / kScale[k] != value) continue;
    char* o = out;
    if (m < 0) *o++ = '-', m = -m;
    char digits[24];
    auto n = static_cast<int>(std::to_chars(digits, digits + sizeof digits, m).ptr - digits);
    if (n <= k) {
      // 0.0042: zeros between the point and the digits.
      *o++ = '0', *o++ = '.';
      for (int z = n; z < k; ++z) *o++ = '0';
      std::memcpy(o, digits, static_cast<std::size_t>(n));
      return static_cast<std::size_t>(o + n - out);
    }
    std::memcpy(o, digits, static_cast<std::size_t>(n - k));
    o += n - k;
    if (k > 0) {
      *o++ = '.';
      std::memcpy(o, digits + n - k, static_cast<std::size_t>(k));
      o += k;
    }
    return static_cast<std::size_t>(o - out);
  }
  return 0;
}

// The shortest decimal that reads back as the same double. Plain
// std::to_chars takes whichever notation is shorter, so 100000 would come
// out as 1e+05; between 1e-7 and 1e21 the positional form is written, as
// JSON writers and spreadsheets write such numbers, and the exponent form
// only beyond.
std::size_t DoubleText(double value, char* out) {
  if (std::size_t n = FewDecimalsText(value, out)) return n;
  return DoubleTextGeneral(value, out);
}

namespace {

// From 2^53 on every double is whole, and std::to_chars's fixed form spells
// its exact binary value (2^63 as 9223372036854775808): digits that no
// reader needs and that look like a precision the value never had. The
// shortest digits that read back come from the exponent form; laid out
// positionally they are followed by zeros (9223372036854776000).
std::size_t ShortestWholeText(double value, char* out) {
  char sci[32];
  const char* end = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
  const char* p = sci;
  char* o = out;
  if (*p == '-') *o++ = *p++;
  char digits[24];
  int n = 0;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits[n++] = *p;
  }
  // "e+20": to_chars always writes the exponent's sign, '+' for these.
  int exponent = 0;
  std::from_chars(p + 2, end, exponent);
  // Never more digits than places before the point: the whole number
  // itself reads back, and the shortest digits are no more than its own.
  for (int i = 0; i <= exponent; ++i) *o++ = i < n ? digits[i] : '0';
  return static_cast<std::size_t>(o - out);
}

}  // namespace

std::size_t DoubleTextGeneral(double value, char* out) {
  double magnitude = value < 0 ? -value : value;
  if (magnitude >= 0x1p53 && magnitude < 1e21) return ShortestWholeText(value, out);
  bool positional = magnitude == 0 || (magnitude >= 1e-7 && magnitude < 1e21);
  std::to_chars_result r = positional ? std::to_chars(out, out + kMostScalarText, value, std::chars_format::fixed)
                                      : std::to_chars(out, out + kMostScalarText, value);
  return static_cast<std::size_t>(r.ptr - out);
}


std::size_t ScalarText(const Value& v, char* out) {
  char* o = out;
  switch (v.kind) {
    case ValueKind::kNull:
    case ValueKind::kText:
    case ValueKind::kBinary: return 0;
    case ValueKind::kDecimal:
      // Stored digits are as wide as their field, at most 255.
      std::memcpy(out, v.text.data(), v.text.size());
      return v.text.size();
    case ValueKind::kInteger: return static_cast<std::size_t>(std::to_chars(out, out + kMostScalarText, v.integer).ptr - out);
    case ValueKind::kDouble: return DoubleText(v.real, out);
    case ValueKind::kLogical:
      std::memcpy(out, v.flag ? "true" : "false", v.flag ? 4 : 5);
      return v.flag ? 4 : 5;
    case ValueKind::kDate:
      // Stored digits need only their dashes.
      if (v.text.size() == 8) return StoredDateText(v.text.data(), o);
      [[fallthrough]];
    case ValueKind::kDateTime:
      o = Digits(o, v.year, 4);
      *o++ = '-';
      o = Digits(o, v.month, 2);
      *o++ = '-';
      o = Digits(o, v.day, 2);
      if (v.kind == ValueKind::kDateTime) {
        int s = v.millis / 1000;
        *o++ = 'T';
        o = Digits(o, s / 3600, 2);
        *o++ = ':';
        o = Digits(o, s / 60 % 60, 2);
        *o++ = ':';
        o = Digits(o, s % 60, 2);
        if (v.millis % 1000 != 0) {
          *o++ = '.';
          o = Digits(o, v.millis % 1000, 3);
        }
      }
      return static_cast<std::size_t>(o - out);
  }
  return 0;
}

std::size_t JsonString(std::string_view s, char* out) {
  static const char kHex[] = "0123456789abcdef";
  char* o = out;
  *o++ = '"';
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c != '"' && c != '\\') {
      *o++ = ch;
      continue;
    }
    *o++ = '\\';
    switch (c) {
      case '"': *o++ = '"'; break;
      case '\\': *o++ = '\\'; break;
      case '\n': *o++ = 'n'; break;
      case '\r': *o++ = 'r'; break;
      case '\t': *o++ = 't'; break;
      case '\b': *o++ = 'b'; break;
      case '\f': *o++ = 'f'; break;
      default:
        *o++ = 'u';
        *o++ = '0';
        *o++ = '0';
        *o++ = kHex[c >> 4];
        *o++ = kHex[c & 15];
    }
  }
  *o++ = '"';
  return static_cast<std::size_t>(o - out);
}

void PutJsonString(Sink& sink, std::string_view s) {
  // Pieces small enough that their escaped form fits the sink's room;
  // a piece never ends inside an escape, which is made whole from one byte.
  constexpr std::size_t kPiece = (Sink::kMostRoom - 2) / 6;
  if (s.size() <= kPiece) {
    sink.Advance(JsonString(s, sink.Room(6 * s.size() + 2)));
    return;
  }
  sink.Put('"');
  while (!s.empty()) {
    std::size_t n = s.size() < kPiece ? s.size() : kPiece;
    char* room = sink.Room(6 * n + 2);
    std::size_t len = JsonString(s.substr(0, n), room);
    // Without the quotes JsonString put around the piece.
    std::memmove(room, room + 1, len - 2);
    sink.Advance(len - 2);
    s.remove_prefix(n);
  }
  sink.Put('"');
}

std::size_t Base64(std::string_view bytes, char* out) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  char* o = out;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    std::uint32_t w = (std::uint32_t{p[i]} << 16) | (std::uint32_t{p[i + 1]} << 8) | p[i + 2];
    *o++ = kAlphabet[w >> 18];
    *o++ = kAlphabet[(w >> 12) & 63];
    *o++ = kAlphabet[(w >> 6) & 63];
    *o++ = kAlphabet[w & 63];
  }
  if (i < n) {
    std::uint32_t w = std::uint32_t{p[i]} << 16;
    if (i + 1 < n) w |= std::uint32_t{p[i + 1]} << 8;
    *o++ = kAlphabet[w >> 18];
    *o++ = kAlphabet[(w >> 12) & 63];
    *o++ = i + 1 < n ? kAlphabet[(w >> 6) & 63] : '=';
    *o++ = '=';
  }
  return static_cast<std::size_t>(o - out);
}

void PutQuotedScalar(Sink& sink, const Value& v, char quote) {
  char* o = sink.Room(kMostScalarText + 2);
  o[0] = quote;
  std::size_t n = ScalarText(v, o + 1);
  o[n + 1] = quote;
  sink.Advance(n + 2);
}

void PutBase64(Sink& sink, std::string_view bytes) {
  // Whole groups of three bytes a piece, so that padding comes only at the end.
  constexpr std::size_t kPiece = Sink::kMostRoom / 4 * 3 - 3;
  while (!bytes.empty()) {
    std::size_t n = bytes.size() < kPiece ? bytes.size() : kPiece;
    sink.Advance(Base64(bytes.substr(0, n), sink.Room(Base64Size(n))));
    bytes.remove_prefix(n);
  }
}
