// Tables by their bytes, never by their names.
#include "tablecat/recognise.h"

namespace {

unsigned U16(const unsigned char* p) { return p[0] | (p[1] << 8); }

// A .DB table's header: a table file type (0 keyed, 2 unkeyed), a block
// size of 1 to 4 KB, and field descriptors, inside the header, whose
// widths add up to the record size.
bool LooksLikeDb(const unsigned char* h, std::size_t n) {
  if (n < 0x58) return false;
  unsigned recordSize = U16(h);
  unsigned headerSize = U16(h + 2);
  unsigned fileType = h[4];
  unsigned blockK = h[5];
  unsigned numFields = U16(h + 0x21);
  if ((fileType != 0 && fileType != 2) || blockK < 1 || blockK > 4) return false;
  if (recordSize == 0 || numFields == 0 || headerSize < 0x58 + 2 * numFields) return false;
  if (0x58 + 2 * numFields > n) return false;
  unsigned sum = 0;
  for (unsigned i = 0; i < numFields; ++i) {
    unsigned type = h[0x58 + 2 * i];
    unsigned width = h[0x58 + 2 * i + 1];
    if (type == 0 || width == 0) return false;
    sum += width;
  }
  return sum == recordSize;
}

bool DbfVersion(unsigned char v) {
  switch (v) {
    case 0x02: case 0x03: case 0x30: case 0x31: case 0x32: case 0x43: case 0x63: case 0x7b:
    case 0x83: case 0x8b: case 0xcb: case 0xf5: case 0xfb:
      return true;
    default:
      return false;
  }
}

// A dBase-family header: a known version byte, records that start after
// the header and at least one descriptor or the terminator after it, and
// (where the bytes are at hand) descriptors whose type is a letter or
// digit, up to a terminator. A table of another version byte (dBase 7's,
// or one not of the family at all) is taken for a dBase-family table only
// when its field list ends with its terminator inside the head, so that
// it is refused by name rather than called "not a table".
bool LooksLikeDbf(const unsigned char* h, std::size_t n, std::uint64_t fileSize) {
  if (n < 33) return false;
  bool known = DbfVersion(h[0]);
  bool dbase7 = h[0] == 0x04 || h[0] == 0x8c;
  unsigned start = U16(h + 8);
  unsigned length = U16(h + 10);
  if (start < 33 || length == 0 || start > fileSize) return false;
  std::size_t first = dbase7 ? 68 : 32;
  std::size_t step = dbase7 ? 48 : 32;
  std::size_t typeAt = dbase7 ? 32 : 11;
  for (std::size_t at = first; at < n && at < start; at += step) {
    if (h[at] == 0x0d || h[at] == 0x0a) return known || at > first;
    if (at + step > n) return known;  // more than the head holds: dblib checks the rest
    unsigned char type = h[at + typeAt];
    bool letter = (type >= 'A' && type <= 'Z') || (type >= 'a' && type <= 'z') || (type >= '0' && type <= '9') ||
                  type == '@' || type == '+';
    if (!letter) return false;
  }
  return known;
}

}  // namespace

TableKind RecogniseTable(const unsigned char* head, std::size_t n, std::uint64_t fileSize) {
  if (LooksLikeDb(head, n)) return TableKind::kDb;
  if (LooksLikeDbf(head, n, fileSize)) return TableKind::kDbf;
  return TableKind::kNone;
}
