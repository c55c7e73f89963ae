// COPY's text form: a tab between values, a line a row, \N for null.
#include "tablecat/copytext.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "bytes/anyof.h"
#include "bytes/shortcopy.h"
#include "bytes/textrule.h"
#include "tablecat/codepage.h"

namespace {

// The getter's buffer a .DB alpha value comes from, which bounds its text.
constexpr std::size_t kDbAlphaBuffer = 512;

// The four bytes COPY reads as a delimiter, a line's end or an escape.
bool Special(char c) { return c == '\\' || c == '\t' || c == '\n' || c == '\r'; }

char* PutCopyByte(char c, char* o) {
  if (!Special(c)) {
    *o++ = c;
    return o;
  }
  *o++ = '\\';
  *o++ = c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : '\\';
  return o;
}

// The COPY text of s at `out` (2 * size bytes), its end returned. Most
// text holds none of the four and is copied as it is checked; the rest is
// written again from its start, escapes and all. A text that is exactly
// "\." comes out as "\\.", which COPY never takes for its end marker.
char* CopyText(std::string_view s, char* out) {
  if (!bytes::HoldsAnyOf<'\\', '\t', '\n', '\r', true>(s, out)) return out + s.size();
  const char* p = s.data();
  std::size_t n = s.size(), i = 0;
  char* o = out;
#if defined(__SSE2__)
  // A store of sixteen bytes at o stays inside the room: o is at most
  // out + 2 * i and i + 16 <= n.
  while (i + 16 <= n) {
    __m128i v = bytes::Load16(p + i);
    bytes::Store16(o, v);
    unsigned special = bytes::AnyOf16<'\\', '\t', '\n', '\r'>(v);
    if (special == 0) {
      o += 16, i += 16;
      continue;
    }
    auto upTo = static_cast<std::size_t>(std::countr_zero(special));
    o = PutCopyByte(p[i + upTo], o + upTo);
    i += upTo + 1;
  }
#endif
  for (; i < n; ++i) o = PutCopyByte(p[i], o);
  return o;
}

// bytea's hex input, "\x" and two digits a byte, its backslash doubled
// for COPY.
char* CopyBytes(std::string_view bytes, char* o) {
  *o++ = '\\', *o++ = '\\', *o++ = 'x';
  return o + HexDigits(bytes, o);
}

// The most bytes v takes in COPY's text form.
std::size_t CopyRoom(const Value& v, SqlType type) {
  if (v.kind != ValueKind::kText && v.kind != ValueKind::kBinary) return kMostScalarText;
  if (type == SqlType::kBinary) return 3 + 2 * v.text.size();
  return v.kind == ValueKind::kText ? 2 * v.text.size() : Base64Size(v.text.size());
}

// v at o, with CopyRoom(v, type) bytes of room; its end returned.
char* CopyValueAt(const Value& v, SqlType type, char* o) {
  switch (v.kind) {
    case ValueKind::kNull: *o++ = '\\', *o++ = 'N'; return o;
    case ValueKind::kLogical: *o++ = v.flag ? 't' : 'f'; return o;
    // Text kept in a binary column (a memo of a binary type that holds
    // text) is its bytes there.
    case ValueKind::kText: return type == SqlType::kBinary ? CopyBytes(v.text, o) : CopyText(v.text, o);
    // Bytes in a text column (a text memo that holds bytes): base64, as
    // the other formats write them; it needs no escape.
    case ValueKind::kBinary: return type == SqlType::kBinary ? CopyBytes(v.text, o) : o + Base64(v.text, o);
    case ValueKind::kDecimal:
      std::memcpy(o, v.text.data(), v.text.size());
      return o + v.text.size();
    case ValueKind::kDate:
      if (v.text.size() == 8) return o + StoredDateText(v.text.data(), o);
      return o + ScalarText(v, o);
    default: return o + ScalarText(v, o);  // digits, signs, points, dashes, colons: nothing to escape
  }
}

// A value too long for the sink's room at once (a long memo), piece by
// piece; a piece never ends inside an escape, made whole from one byte.
void PutLongCopyValue(Sink& sink, const Value& v, SqlType type) {
  if (type == SqlType::kBinary) {
    sink.Append("\\\\x");
    PutHex(sink, v.text);
  } else if (v.kind == ValueKind::kBinary) {
    PutBase64(sink, v.text);
  } else {
    constexpr std::size_t kPiece = Sink::kMostRoom / 2;
    for (std::size_t at = 0; at < v.text.size(); at += kPiece) {
      std::string_view piece = v.text.substr(at, kPiece);
      char* room = sink.Room(2 * piece.size());
      sink.Advance(static_cast<std::size_t>(CopyText(piece, room) - room));
    }
  }
}

}  // namespace

void PutCopyValue(Sink& sink, const Value& v, SqlType type) {
  std::size_t room = CopyRoom(v, type);
  if (room > Sink::kMostRoom) return PutLongCopyValue(sink, v, type);
  char* start = sink.Room(room);
  sink.Advance(static_cast<std::size_t>(CopyValueAt(v, type, start) - start));
}

void PutCopyRow(Sink& sink, const Row& row, const std::vector<SqlType>& types) {
  // Room for the whole line made once when it fits, as nearly every line
  // does.
  std::size_t room = 1;
  for (std::size_t i = 0; i < row.values.size(); ++i) room += CopyRoom(row.values[i], types[i]) + 1;
  if (room <= Sink::kMostRoom) return PutCopyRow(sink, row, types, room);
  for (std::size_t i = 0; i < row.values.size(); ++i) {
    if (i > 0) sink.Put('\t');
    PutCopyValue(sink, row.values[i], types[i]);
  }
  sink.Put('\n');
}

std::size_t CopyLineRoom(const TableInfo& info) {
  // A text value is decoded from at most its width (a .DB alpha value
  // from its getter's buffer), then every byte may be escaped; bytes of
  // that width are their hex.
  std::size_t room = 1;
  for (const Column& c : info.columns) {
    if (c.unbounded) return 0;
    std::size_t width = c.width > 0 && info.format == "dbf" ? static_cast<std::size_t>(c.width) : kDbAlphaBuffer;
    room += std::max(2 * TextDecoder::DecodedRoom(width) + 3, kMostScalarText) + 1;
    if (room > Sink::kMostRoom) return 0;
  }
  return room;
}

void PutCopyRow(Sink& sink, const Row& row, const std::vector<SqlType>& types, std::size_t lineRoom) {
  // Each value is followed by its tab, the last one giving way to the
  // line's end. Text, stored digits and null first: most values are those.
  char* start = sink.Room(lineRoom);
  char* o = start;
  for (std::size_t i = 0; i < row.values.size(); ++i) {
    const Value& v = row.values[i];
    if (v.kind == ValueKind::kText && types[i] != SqlType::kBinary) {
      o = CopyText(v.text, o);
    } else if (v.kind == ValueKind::kDecimal) {
      bytes::CopyShort(o, v.text.data(), v.text.size());
      o += v.text.size();
    } else {
      o = CopyValueAt(v, types[i], o);
    }
    *o++ = '\t';
  }
  if (!row.values.empty()) --o;
  *o++ = '\n';
  sink.Advance(static_cast<std::size_t>(o - start));
}
