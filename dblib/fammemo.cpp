// Memos of the dBase family, read one at a time from the memo file.
//
// The memo file is never loaded: each memo costs a read of its block head
// and one of its bytes (a dBase III+ memo, which has no length, is read in
// pieces until its end mark). Every position is checked against the size
// the file had at open, and a read that comes back short is a damaged memo
// too, so a file that shrinks meanwhile is no danger either.
#include <algorithm>
#include <cstring>

#include "dblib/family.h"
#include "dblib/lecodec.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t kPiece = 64 * 1024;
constexpr unsigned char kEndMark = 0x1A;

DBfamMemoResult Damaged(DBfamMemoValue* out, const char* why) {
  out->why = why;
  return DBfamMemoResult::kDamaged;
}

// Reads n bytes at pos into the memo buffer from `at` on; false when the
// file does not give them all.
bool ReadInto(DBfamTable* t, std::uint64_t pos, std::size_t at, std::size_t n) {
  if (t->memoBuf.size() < at + n) t->memoBuf.resize(at + n);
  std::size_t got = 0;
  return PlatReadAt(t->memoFd, pos, t->memoBuf.data() + at, n, &got) == 0 && got == n;
}

// From the block's start to its first end mark.
DBfamMemoResult Dbt3(DBfamTable* t, std::uint64_t pos, DBfamMemoValue* out) {
  std::size_t have = 0;
  while (pos + have < t->memoSize) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, t->memoSize - pos - have));
    if (!ReadInto(t, pos + have, have, n)) return Damaged(out, "the memo file ends inside the memo");
    const void* end = std::memchr(t->memoBuf.data() + have, kEndMark, n);
    if (end != nullptr) {
      out->data = t->memoBuf.data();
      out->size = static_cast<std::size_t>(static_cast<const unsigned char*>(end) - t->memoBuf.data());
      return DBfamMemoResult::kOk;
    }
    have += n;
  }
  return Damaged(out, "the memo runs past the end of the memo file");
}

// A block head, then `length` bytes of the memo from `pos` on.
DBfamMemoResult Counted(DBfamTable* t, std::uint64_t pos, std::uint64_t length, DBfamMemoValue* out) {
  if (pos > t->memoSize || length > t->memoSize - pos) return Damaged(out, "the memo's length reaches past the end of the memo file");
  if (!ReadInto(t, pos, 0, static_cast<std::size_t>(length))) return Damaged(out, "the memo file ends inside the memo");
  out->data = t->memoBuf.data();
  out->size = static_cast<std::size_t>(length);
  return DBfamMemoResult::kOk;
}

DBfamMemoResult Dbt4(DBfamTable* t, std::uint64_t pos, DBfamMemoValue* out) {
  unsigned char head[8];
  std::size_t got = 0;
  if (PlatReadAt(t->memoFd, pos, head, sizeof head, &got) != 0 || got < sizeof head) {
    return Damaged(out, "the memo's block head reaches past the end of the memo file");
  }
  static const unsigned char kMark[4] = {0xFF, 0xFF, 0x08, 0x00};
  if (std::memcmp(head, kMark, sizeof kMark) != 0) return Damaged(out, "the memo's block does not start a memo");
  std::uint32_t length = LeU32(head + 4);  // counts the block head
  if (length < sizeof head) return Damaged(out, "the memo's length is shorter than its block head");
  return Counted(t, pos + sizeof head, length - sizeof head, out);
}

DBfamMemoResult Fpt(DBfamTable* t, const DBfamField& f, std::uint64_t pos, DBfamMemoValue* out) {
  unsigned char head[8];
  std::size_t got = 0;
  if (PlatReadAt(t->memoFd, pos, head, sizeof head, &got) != 0 || got < sizeof head) {
    return Damaged(out, "the memo's block head reaches past the end of the memo file");
  }
  std::uint32_t type = BeU32(head);  // 0 picture, 1 text, 2 object
  if (type > 2) return Damaged(out, "the memo's block holds no memo type");
  // A G, P or B field that holds text is text; a blob never is.
  out->binary = type != 1 || f.type == 'W' || (f.flags & DBfamFlagBinary) != 0;
  return Counted(t, pos + sizeof head, BeU32(head + 4), out);
}

}  // namespace

DBfamMemoResult DBfamMemo(DBfamTable* t, const DBfamField& f, std::uint32_t block, DBfamMemoValue* out) {
  *out = DBfamMemoValue();
  if (t->memoFd < 0) {
    out->why = t->memoTrouble.c_str();
    return DBfamMemoResult::kMissing;
  }
  if (block < t->memoHeaderBlocks) return Damaged(out, "the memo's block lies in the memo file's header");
  std::uint64_t pos = std::uint64_t{block} * t->memoBlockSize;
  if (pos >= t->memoSize) return Damaged(out, "the memo's block lies past the end of the memo file");
  out->binary = f.type != 'M' || f.binary;
  switch (t->memoForm) {
    case DBfamMemoForm::kDbt3: return Dbt3(t, pos, out);
    case DBfamMemoForm::kDbt4: return Dbt4(t, pos, out);
    case DBfamMemoForm::kFpt: return Fpt(t, f, pos, out);
    case DBfamMemoForm::kNone: break;
  }
  return Damaged(out, "the table has no memo file");
}
