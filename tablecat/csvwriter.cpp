// csv (RFC 4180) and tsv (backslash escapes) writers.
#include <cstdint>
#include <cstring>

#include "bytes/textrule.h"

#include "tablecat/writer.h"

namespace {

// A csv field is quoted when it holds a comma, a double quote, CR or LF,
// or begins or ends with a blank; a double quote inside is doubled.
// Eight bytes at a time: most values hold none of the four.
bool NeedsQuotes(std::string_view s) {
  if (s.empty()) return false;
  if (s.front() == ' ' || s.back() == ' ') return true;
  const char* p = s.data();
  std::size_t n = s.size(), i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if ((bytes::ZeroBytes(w ^ bytes::Spread(',')) | bytes::ZeroBytes(w ^ bytes::Spread('"')) |
         bytes::ZeroBytes(w ^ bytes::Spread('\r')) | bytes::ZeroBytes(w ^ bytes::Spread('\n'))) != 0) {
      return true;
    }
  }
  for (; i < n; ++i) {
    char c = p[i];
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

// The csv text of s at `out` (2 * size + 2 bytes).
std::size_t CsvText(std::string_view s, char* out) {
  if (!NeedsQuotes(s)) {
    std::memcpy(out, s.data(), s.size());
    return s.size();
  }
  char* o = out;
  *o++ = '"';
  for (char c : s) {
    if (c == '"') *o++ = '"';
    *o++ = c;
  }
  *o++ = '"';
  return static_cast<std::size_t>(o - out);
}

// The tsv text of s at `out` (2 * size bytes).
std::size_t TsvText(std::string_view s, char* out) {
  char* o = out;
  for (char c : s) {
    switch (c) {
      case '\t': *o++ = '\\', *o++ = 't'; break;
      case '\r': *o++ = '\\', *o++ = 'r'; break;
      case '\n': *o++ = '\\', *o++ = 'n'; break;
      case '\\': *o++ = '\\', *o++ = '\\'; break;
      default: *o++ = c;
    }
  }
  return static_cast<std::size_t>(o - out);
}

class DelimitedWriter : public Writer {
 public:
  DelimitedWriter(const Options& options, Sink& sink, bool tsv)
      : sink_(sink), tsv_(tsv), header_(options.header), crlf_(options.crlf) {}

  void Begin(const TableInfo& info) override {
    if (!header_) return;
    for (std::size_t i = 0; i < info.columns.size(); ++i) {
      if (i > 0) sink_.Put(tsv_ ? '\t' : ',');
      PutText(info.columns[i].name);
    }
    EndLine();
  }

  void Write(const Row& row) override {
    for (std::size_t i = 0; i < row.values.size(); ++i) {
      if (i > 0) sink_.Put(tsv_ ? '\t' : ',');
      const Value& v = row.values[i];
      if (v.kind == ValueKind::kText) {
        PutText(v.text);
      } else if (v.kind == ValueKind::kDecimal) {
        // Digits, sign, point and exponent never need quotes or escapes.
        std::memcpy(sink_.Room(v.text.size()), v.text.data(), v.text.size());
        sink_.Advance(v.text.size());
      } else if (v.kind == ValueKind::kBinary) {
        PutBase64(sink_, v.text);
      } else if (v.kind != ValueKind::kNull) {
        sink_.Advance(ScalarText(v, sink_.Room(kMostScalarText)));
      }
    }
    EndLine();
  }

 private:
  void PutText(std::string_view s) {
    // Values longer than a piece of the sink's room are rare (long memos):
    // they are escaped piece by piece, which for csv keeps the quoting
    // decided on the whole value.
    constexpr std::size_t kPiece = Sink::kMostRoom / 2 - 2;
    if (s.size() <= kPiece) {
      char* room = sink_.Room(2 * s.size() + 2);
      sink_.Advance(tsv_ ? TsvText(s, room) : CsvText(s, room));
      return;
    }
    bool quoted = !tsv_ && NeedsQuotes(s);
    if (quoted) sink_.Put('"');
    for (std::size_t at = 0; at < s.size(); at += kPiece) {
      std::string_view piece = s.substr(at, kPiece);
      char* room = sink_.Room(2 * piece.size());
      if (tsv_) {
        sink_.Advance(TsvText(piece, room));
        continue;
      }
      char* o = room;
      for (char c : piece) {
        if (c == '"' && quoted) *o++ = '"';
        *o++ = c;
      }
      sink_.Advance(static_cast<std::size_t>(o - room));
    }
    if (quoted) sink_.Put('"');
  }

  void EndLine() {
    if (crlf_) sink_.Put('\r');
    sink_.Put('\n');
  }

  Sink& sink_;
  bool tsv_;
  bool header_;
  bool crlf_;
};

}  // namespace

std::unique_ptr<Writer> MakeCsvWriter(const Options& options, Sink& sink) {
  return std::make_unique<DelimitedWriter>(options, sink, false);
}

std::unique_ptr<Writer> MakeTsvWriter(const Options& options, Sink& sink) {
  return std::make_unique<DelimitedWriter>(options, sink, true);
}
