// csv (RFC 4180) and tsv (backslash escapes) writers.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "bytes/anyof.h"
#include "bytes/shortcopy.h"
#include "bytes/textrule.h"
#include "tablecat/codepage.h"

#include "tablecat/writer.h"

namespace {

// The getter's buffer a .DB alpha value comes from, which bounds its text.
constexpr std::size_t kDbAlphaBuffer = 512;

// A csv field is quoted when it holds a comma, a double quote, CR or LF,
// or begins or ends with a blank; a double quote inside is doubled. With
// `copy`, s is also copied to `out` by the same scan (all of it when the
// answer is no), so that a value that needs no quotes costs one pass.
template <bool copy>
bool ScanQuoting(std::string_view s, char* out) {
  if (s.empty()) return false;
  if (s.front() == ' ' || s.back() == ' ') return true;
  return bytes::HoldsAnyOf<',', '"', '\r', '\n', copy>(s, out);
}

bool NeedsQuotes(std::string_view s) { return ScanQuoting<false>(s, nullptr); }

// The csv text of s at `out` (2 * size + 2 bytes).
std::size_t CsvText(std::string_view s, char* out) {
  if (!ScanQuoting<true>(s, out)) return s.size();
  const char* p = s.data();
  std::size_t n = s.size(), i = 0;
  char* o = out;
  *o++ = '"';
#if defined(__SSE2__)
  // Sixteen bytes copied at once, up to and with the next double quote,
  // which is then doubled. The room (2 * size + 2) holds each store whole.
  while (i + 16 <= n) {
    __m128i v = bytes::Load16(p + i);
    bytes::Store16(o, v);
    unsigned quotes = bytes::BytesEqual(v, '"');
    if (quotes == 0) {
      o += 16, i += 16;
      continue;
    }
    auto upTo = static_cast<std::size_t>(std::countr_zero(quotes)) + 1;
    o += upTo, i += upTo;
    *o++ = '"';
  }
#endif
  for (; i < n; ++i) {
    if (p[i] == '"') *o++ = '"';
    *o++ = p[i];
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
    lineRoom_ = LineRoom(info);
    if (!header_) return;
    for (std::size_t i = 0; i < info.columns.size(); ++i) {
      if (i > 0) sink_.Put(tsv_ ? '\t' : ',');
      PutText(info.columns[i].name);
    }
    EndLine();
  }

  void Write(const Row& row) override {
    if (lineRoom_ != 0) return WriteLine(row);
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
  // The most bytes a record's line takes, or 0 when that may be more than
  // the sink's room: a text value decoded from at most its width (a .DB
  // alpha value from its getter's buffer) and every byte escaped.
  static std::size_t LineRoom(const TableInfo& info) {
    std::size_t room = 2;
    for (const Column& c : info.columns) {
      if (c.unbounded) return 0;
      std::size_t width = c.width > 0 && info.format == "dbf" ? static_cast<std::size_t>(c.width) : kDbAlphaBuffer;
      room += std::max(2 * TextDecoder::DecodedRoom(width) + 2, kMostScalarText) + 1;
      if (room > Sink::kMostRoom) return 0;
    }
    return room;
  }

  // Room for the whole line made once; each value is followed by its
  // separator, the last one giving way to the line's end.
  void WriteLine(const Row& row) {
    char* start = sink_.Room(lineRoom_);
    char* o = start;
    char separator = tsv_ ? '\t' : ',';
    for (const Value& v : row.values) {
      if (v.kind == ValueKind::kText) {
        o += tsv_ ? TsvText(v.text, o) : CsvText(v.text, o);
      } else if (v.kind == ValueKind::kDecimal) {
        bytes::CopyShort(o, v.text.data(), v.text.size());
        o += v.text.size();
      } else if (v.kind == ValueKind::kDate && v.text.size() == 8) {
        o += StoredDateText(v.text.data(), o);
      } else if (v.kind != ValueKind::kNull) {
        o += ScalarText(v, o);
      }
      *o++ = separator;
    }
    if (!row.values.empty()) --o;
    if (crlf_) *o++ = '\r';
    *o++ = '\n';
    sink_.Advance(static_cast<std::size_t>(o - start));
  }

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
  std::size_t lineRoom_ = 0;
};

}  // namespace

std::unique_ptr<Writer> MakeCsvWriter(const Options& options, Sink& sink) {
  return std::make_unique<DelimitedWriter>(options, sink, false);
}

std::unique_ptr<Writer> MakeTsvWriter(const Options& options, Sink& sink) {
  return std::make_unique<DelimitedWriter>(options, sink, true);
}
