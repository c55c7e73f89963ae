/*
 * Builds a table file and the memo files that go with it as strings in memory. BuildFam works out
 * the layout figures first, lets the spec replace some of them, and then appends everything in
 * file order. The memo builders share one scheme: a zeroed header filling whole blocks, each memo
 * appended on a block boundary with its block number kept, and the header's own numbers filled in
 * last, when the file's size is known.
 */
#include "tests/support/famwriter.h"

#include <cstring>

namespace {

void PutLe(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutBe(std::string& out, std::uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Rounds the length up to a whole number of blocks: with 512, a length of 516 becomes 1024 and 512
// stays. The multiple must not be 0, since it divides.
void PadTo(std::string& out, std::size_t multiple) {
  out.resize((out.size() + multiple - 1) / multiple * multiple, '\0');
}

bool IsVfp(std::uint8_t v) { return v == 0x30 || v == 0x31 || v == 0x32; }

}  // namespace

std::string Le32(std::uint32_t v) {
  std::string s;
  PutLe(s, v, 4);
  return s;
}

std::string Le64(std::uint64_t v) {
  std::string s;
  PutLe(s, v, 8);
  return s;
}

std::string LeDouble(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return Le64(bits);
}

std::string JulianTime(std::uint32_t day, std::uint32_t msec) { return Le32(day) + Le32(msec); }

std::string MemoDigits(std::uint32_t block) {
  // The largest 32-bit number has 10 digits, so the blank count cannot fall below zero; block 7
  // gives nine blanks and a 7.
  std::string s = std::to_string(block);
  return std::string(10 - s.size(), ' ') + s;
}

std::string BuildFam(const FamSpec& shape) {
  bool vfp = IsVfp(shape.version);
  bool backlink = shape.backlink.value_or(vfp);
  std::size_t widths = 0;
  for (const FamField& f : shape.fields) widths += static_cast<std::size_t>(f.width);
  // One field with the link gives 32 + 32 + 1 + 263 = 328.
  std::size_t headerBytes = 32 + 32 * shape.fields.size() + 1 + (backlink ? 263 : 0);

  std::string out;
  out.push_back(static_cast<char>(shape.version));
  out.append("\x7c\x03\x0f", 3);  // last update 2024-03-15
  PutLe(out, shape.records.size(), 4);
  PutLe(out, shape.headerLength.value_or(static_cast<std::uint16_t>(headerBytes)), 2);
  PutLe(out, shape.recordLength.value_or(static_cast<std::uint16_t>(1 + widths)), 2);
  out.append(3, '\0');
  out.push_back(static_cast<char>(shape.encrypted));
  out.append(12, '\0');
  out.push_back(static_cast<char>(shape.tableFlags));
  out.push_back(static_cast<char>(shape.languageDriver));
  out.append(2, '\0');

  // Field places count from 1 because byte 0 of a record is the deletion mark.
  std::uint32_t at = 1;
  for (const FamField& f : shape.fields) {
    std::string name = f.name.substr(0, 11);
    name.resize(11, '\0');
    out += name;
    out.push_back(f.type);
    PutLe(out, f.offset.value_or(vfp ? at : 0), 4);
    out.push_back(static_cast<char>(f.width & 0xFF));
    // A width of 300 is 0x012C: 2C goes into the width byte and 01 here, and the field's own
    // decimals are dropped.
    out.push_back(static_cast<char>(f.width > 255 ? f.width >> 8 : f.decimals));
    out.push_back(static_cast<char>(f.flags));
    out.append(13, '\0');
    at += static_cast<std::uint32_t>(f.width);
  }
  out.push_back(shape.terminator);
  if (backlink) out.append(263, '\0');

  for (const FamRecord& r : shape.records) {
    out.push_back(r.deleted ? '*' : ' ');
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
      std::string v = i < r.values.size() ? r.values[i] : std::string();
      // Cuts a value that is too long as well as padding a short one, so that the next field
      // starts where its descriptor puts it.
      v.resize(static_cast<std::size_t>(shape.fields[i].width), ' ');
      out += v;
    }
  }
  out.push_back(0x1A);
  return out;
}

MemoFile BuildDbt3(const std::vector<std::string>& memos) {
  MemoFile m;
  m.bytes.assign(512, '\0');
  for (const std::string& text : memos) {
    // The file ends on a block boundary here, so the division is exact. A first text of 600 bytes
    // takes blocks 1 and 2, and the next memo gets block 3.
    m.blocks.push_back(static_cast<std::uint32_t>(m.bytes.size() / 512));
    m.bytes += text;
    m.bytes += "\x1a\x1a";
    PadTo(m.bytes, 512);
  }
  std::string next;
  PutLe(next, m.bytes.size() / 512, 4);
  m.bytes.replace(0, 4, next);
  return m;
}

MemoFile BuildDbt4(std::uint16_t blockSize, const std::vector<std::string>& memos) {
  MemoFile m;
  m.bytes.assign(512, '\0');
  // With 64-byte blocks the header fills eight of them and the first memo is block 8; with 1024
  // the header grows to one block and the first memo is block 1.
  PadTo(m.bytes, blockSize);
  for (const std::string& text : memos) {
    m.blocks.push_back(static_cast<std::uint32_t>(m.bytes.size() / blockSize));
    m.bytes += std::string("\xff\xff\x08\x00", 4);
    PutLe(m.bytes, text.size() + 8, 4);
    m.bytes += text;
    PadTo(m.bytes, blockSize);
  }
  std::string head;
  PutLe(head, m.bytes.size() / blockSize, 4);
  m.bytes.replace(0, 4, head);
  std::string size;
  PutLe(size, blockSize, 2);
  m.bytes.replace(20, 2, size);
  return m;
}

MemoFile BuildFpt(std::uint16_t blockSize, const std::vector<FptMemo>& memos) {
  MemoFile m;
  m.bytes.assign(512, '\0');
  PadTo(m.bytes, blockSize);
  for (const FptMemo& memo : memos) {
    m.blocks.push_back(static_cast<std::uint32_t>(m.bytes.size() / blockSize));
    PutBe(m.bytes, memo.type, 4);
    // The length counts the data alone, unlike in BuildDbt4, where the 8 bytes before the text are
    // included.
    PutBe(m.bytes, static_cast<std::uint32_t>(memo.data.size()), 4);
    m.bytes += memo.data;
    PadTo(m.bytes, blockSize);
  }
  std::string head;
  PutBe(head, static_cast<std::uint32_t>(m.bytes.size() / blockSize), 4);
  m.bytes.replace(0, 4, head);
  std::string size;
  PutBe(size, blockSize, 2);
  m.bytes.replace(6, 2, size);
  return m;
}
