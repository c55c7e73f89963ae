// A zip archive's members from its central directory.
#include "tests/tablecat/workbook.h"

#include <zlib.h>

#include <cstdint>

namespace {

// Little-endian: the loop starts at the highest byte, so 50 4b 01 02 reads as 0x02014b50. It
// checks no bounds; callers first make sure that the bytes lie inside b.
std::uint32_t Le(const std::string& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

// Negative window bits select raw deflate, as zip members carry no zlib header. One call must
// reach the stream's end and yield exactly `size` bytes, or the member counts as unreadable.
bool Inflate(const std::string& in, std::size_t size, std::string* out) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  out->resize(size);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out->data());
  z.avail_out = static_cast<uInt>(size);
  int rc = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  return rc == Z_STREAM_END && z.total_out == size;
}

}  // namespace

std::map<std::string, std::string> ZipMembers(const std::string& b) {
  std::map<std::string, std::string> members;
  // The end of central directory record: its signature, searched from the end.
  std::size_t end = b.size() < 22 ? std::string::npos : b.rfind(std::string("PK\x05\x06", 4));
  // The end record's fixed part is 22 bytes; the count and directory offset read below lie within
  // it.
  if (end == std::string::npos || end + 22 > b.size()) return members;
  std::size_t count = Le(b, end + 10, 2);
  std::size_t at = Le(b, end + 16, 4);
  for (std::size_t i = 0; i < count; ++i) {
    if (at + 46 > b.size() || Le(b, at, 4) != 0x02014b50) return {};
    std::uint32_t method = Le(b, at + 10, 2);
    std::size_t packed = Le(b, at + 20, 4), size = Le(b, at + 24, 4);
    std::size_t nameLength = Le(b, at + 28, 2), extra = Le(b, at + 30, 2), comment = Le(b, at + 32, 2);
    std::size_t local = Le(b, at + 42, 4);
    std::string name = b.substr(at + 46, nameLength);
    at += 46 + nameLength + extra + comment;
    if (local + 30 > b.size()) return {};
    // The local header has its own name and extra lengths, which may differ from the directory's,
    // so the data's start is worked out from these.
    std::size_t data = local + 30 + Le(b, local + 26, 2) + Le(b, local + 28, 2);
    if (data + packed > b.size()) return {};
    std::string raw = b.substr(data, packed), member;
    if (method == 0) member = raw;
    else if (method != 8 || !Inflate(raw, size, &member)) return {};
    members[name] = member;
  }
  return members;
}
