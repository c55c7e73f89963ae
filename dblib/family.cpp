// The dBase family's tables: versions, the header, the field list with its
// flags and _NullFlags bits, and records read through a window.
//
// A header is accepted only when its parts fit together: the descriptors
// and their terminator lie before record 1, the fields fit the record, and
// every null and length bit lies inside _NullFlags. Then no value of any
// field can reach outside its record.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dblib/family.h"
#include "dblib/lecodec.h"
#include "platform/hostfiles.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t kHead = 32;
constexpr std::size_t kWindow = 128 * 1024;
// VFP's link to its database container, between the terminator and record 1.
constexpr std::uint32_t kBacklink = 263;

struct Version {
  std::uint8_t byte;
  const char* name;
  DBfamMemoForm memo;
  bool vfp;
};

constexpr Version kVersions[] = {
    {0x02, "FoxBASE", DBfamMemoForm::kNone, false},
    {0xFB, "FoxBASE", DBfamMemoForm::kNone, false},
    {0x03, "dBase III+", DBfamMemoForm::kNone, false},
    {0x83, "dBase III+", DBfamMemoForm::kDbt3, false},
    {0x43, "dBase IV", DBfamMemoForm::kNone, false},
    {0x63, "dBase IV", DBfamMemoForm::kNone, false},
    {0x7B, "dBase IV", DBfamMemoForm::kDbt4, false},
    {0x8B, "dBase IV", DBfamMemoForm::kDbt4, false},
    {0xCB, "dBase IV", DBfamMemoForm::kDbt4, false},
    {0xF5, "FoxPro 2", DBfamMemoForm::kFpt, false},
    {0x30, "Visual FoxPro", DBfamMemoForm::kNone, true},
    {0x31, "Visual FoxPro", DBfamMemoForm::kNone, true},
    {0x32, "Visual FoxPro", DBfamMemoForm::kNone, true},
};

const Version* FindVersion(std::uint8_t b) {
  for (const Version& v : kVersions) {
    if (v.byte == b) return &v;
  }
  return nullptr;
}

std::string Hex(std::uint8_t b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", b);
  return buf;
}

DBfamTable* Fail(DBfamTable* t, DBfamOpenFail kind, const std::string& text, DBfamOpenFail* fail, std::string* why) {
  DBfamClose(t);
  *fail = kind;
  *why = text;
  return nullptr;
}

bool IsMemoType(char type, bool vfp) {
  return type == 'M' || type == 'G' || type == 'P' || type == 'W' || (type == 'B' && !vfp);
}

DBfamField Descriptor(const unsigned char* b, bool vfp) {
  DBfamField f;
  std::size_t n = 0;
  while (n < 11 && b[n] != 0) ++n;
  std::memcpy(f.name, b, n);
  f.type = static_cast<char>(b[11]);
  f.offset = LeU32(b + 12);  // VFP's; replaced below where it cannot be trusted
  f.width = b[16];
  f.decimals = b[17];
  // Other versions keep multi-user bytes here, never field flags.
  f.flags = vfp ? b[18] : 0;
  f.hidden = (f.flags & DBfamFlagSystem) != 0;
  f.nullable = (f.flags & DBfamFlagNullable) != 0;
  f.autoincrement = (f.flags & DBfamFlagAutoinc) == DBfamFlagAutoinc;
  f.binary = f.type == 'Q' || ((f.flags & DBfamFlagBinary) != 0 && !f.autoincrement);
  f.memo = IsMemoType(f.type, vfp);
  return f;
}

// Reads the descriptors of `head` (the header's bytes, `have` of them) up to
// their terminator. "" or why the header is damaged.
std::string ReadFields(DBfamTable* t, const unsigned char* head, std::size_t have) {
  const std::uint32_t start = t->info.headerLength;
  for (std::uint32_t at = kHead;; at += kHead) {
    if (at >= have || at >= start) return "the field list does not end before the first record";
    unsigned char first = head[at];
    // 0x0A ends the list only where it ends exactly where bytes 8-9 say
    // (with VFP's container link after it): a few writers end it so.
    bool cr = first == 0x0D;
    bool lf = first == 0x0A && (at + 1 == start || (t->info.vfp && at + 1 + kBacklink == start));
    if (cr || lf) return "";
    if (at + kHead + 1 > start || at + kHead > have) return "the field list does not end before the first record";
    t->fields.push_back(Descriptor(head + at, t->info.vfp));
  }
}

// Widths and offsets. Clipper's C fields wider than 255 keep the rest of
// their width in the decimals; that reading holds only where the record
// length adds up with it and not without.
std::string LayOut(DBfamTable* t) {
  std::uint64_t plain = 1, wide = 1;
  for (const DBfamField& f : t->fields) {
    plain += f.width;
    wide += f.type == 'C' ? f.width + 256u * f.decimals : f.width;
  }
  const std::uint32_t length = t->info.recordLength;
  bool useWide = plain != length && wide == length;
  if (!useWide && plain > length) return "the fields are wider than a record";
  bool stored = t->info.vfp;
  for (DBfamField& f : t->fields) {
    if (useWide && f.type == 'C' && f.decimals != 0) {
      f.width += 256u * f.decimals;
      f.decimals = 0;
      f.wideC = true;
    }
    if (std::uint64_t{f.offset} + f.width > length || f.offset == 0) stored = false;
  }
  // Fields lie back to back unless VFP's own offsets all fit the record.
  std::uint32_t at = 1;
  for (DBfamField& f : t->fields) {
    if (!stored) f.offset = at;
    at += f.width;
  }
  return "";
}

// Hands out _NullFlags' bits in field order: a V or Q field's length bit,
// then a nullable field's null bit.
std::string NullBits(DBfamTable* t) {
  int next = 0;
  for (std::size_t i = 0; i < t->fields.size(); ++i) {
    DBfamField& f = t->fields[i];
    if (f.type == '0' && f.hidden) {
      if (t->nullFlags < 0) t->nullFlags = static_cast<int>(i);
      continue;
    }
    if (!t->info.vfp) continue;
    if (f.type == 'V' || f.type == 'Q') f.lengthBit = next++;
    if (f.nullable) f.nullBit = next++;
  }
  int room = t->nullFlags < 0 ? 0 : static_cast<int>(t->fields[t->nullFlags].width) * 8;
  if (next > room) return "its null and length bits do not fit its _NullFlags field";
  return "";
}

void FindMemoFile(DBfamTable* t, DBfamMemoForm byVersion, DBfamMemoUse use);

}  // namespace

std::string DBfamProbe(const unsigned char* head, std::size_t n, DBfamInfo* info) {
  *info = DBfamInfo();
  if (n < kHead) return "too short for a dBase table header";
  info->version = head[0];
  info->recordCount = LeU32(head + 4);
  info->headerLength = LeU16(head + 8);
  info->recordLength = LeU16(head + 10);
  info->encrypted = head[15] != 0;
  info->tableFlags = head[28];
  info->languageDriver = head[29];
  const Version* v = FindVersion(head[0]);
  if (head[0] == 0x04 || head[0] == 0x8C) {
    info->versionName = "dBase 7";
    return "a dBase 7 table (version byte " + Hex(head[0]) + "), which this program does not read";
  }
  if (v == nullptr) return "version byte " + Hex(head[0]) + " is not one of the dBase family";
  info->versionName = v->name;
  info->vfp = v->vfp;
  if (info->encrypted) return std::string("an encrypted ") + v->name + " table; decrypt it first";
  info->known = true;
  return "";
}

DBfamTable* DBfamOpen(const char* hostPath, DBfamOpenFail* fail, std::string* why, DBfamMemoUse memo) {
  *fail = DBfamOpenFail::kNone;
  why->clear();
  auto* t = new DBfamTable;
  t->path = hostPath;
  if (int rc = PlatOpenReadHost(hostPath, &t->fd); rc != 0) {
    return Fail(t, DBfamOpenFail::kCannotOpen, "cannot be opened (DOS error " + std::to_string(rc) + ")", fail, why);
  }
  t->window.resize(kWindow);
  std::size_t got = 0;
  // Record 1 starts at the latest 64 KiB in: the whole header fits the window.
  if (PlatFileSize(t->fd, &t->fileSize) != 0 || PlatReadAt(t->fd, 0, t->window.data(), 0x10000, &got) != 0) {
    return Fail(t, DBfamOpenFail::kCannotOpen, "cannot be read", fail, why);
  }
  std::string refusal = DBfamProbe(t->window.data(), got, &t->info);
  if (got < kHead) return Fail(t, DBfamOpenFail::kDamaged, refusal, fail, why);
  if (!refusal.empty()) return Fail(t, DBfamOpenFail::kRefused, refusal, fail, why);
  std::string damage = ReadFields(t, t->window.data(), got);
  if (damage.empty()) damage = LayOut(t);
  if (damage.empty()) damage = NullBits(t);
  if (!damage.empty()) return Fail(t, DBfamOpenFail::kDamaged, "a damaged header: " + damage, fail, why);
  t->windowLen = 0;
  t->window.resize(std::max<std::size_t>(kWindow, t->info.recordLength));

  DBfamMemoForm form = FindVersion(t->info.version)->memo;
  if (t->info.vfp && (t->info.tableFlags & 0x02) != 0) form = DBfamMemoForm::kFpt;
  FindMemoFile(t, form, memo);
  return t;
}

void DBfamClose(DBfamTable* t) {
  if (t == nullptr) return;
  if (t->fd >= 0) PlatClose(t->fd);
  if (t->memoFd >= 0) PlatClose(t->memoFd);
  delete t;
}

const unsigned char* DBfamRecord(DBfamTable* t, std::uint32_t recnum) {
  if (recnum == 0 || recnum > t->info.recordCount) return nullptr;
  const std::uint32_t length = t->info.recordLength;
  std::uint64_t pos = t->info.headerLength + std::uint64_t{recnum - 1} * length;
  if (pos >= t->windowPos && pos + length <= t->windowPos + t->windowLen) return t->window.data() + (pos - t->windowPos);
  std::size_t got = 0;
  t->windowLen = 0;
  if (PlatReadAt(t->fd, pos, t->window.data(), t->window.size(), &got) != 0 || got < length) return nullptr;
  t->windowPos = pos;
  t->windowLen = got;
  return t->window.data();
}

namespace {

// The memo file's block size and header, or memoTrouble saying why its
// memos cannot be read.
void ReadMemoHeader(DBfamTable* t) {
  unsigned char head[512] = {};
  std::size_t got = 0;
  if (PlatFileSize(t->memoFd, &t->memoSize) != 0 || PlatReadAt(t->memoFd, 0, head, sizeof head, &got) != 0) {
    t->memoTrouble = "its memo file " + t->memoPath + " cannot be read";
    return;
  }
  std::uint32_t size = 512;
  if (t->memoForm == DBfamMemoForm::kDbt4 && got >= 22 && LeU16(head + 20) != 0) size = LeU16(head + 20);
  if (t->memoForm == DBfamMemoForm::kFpt) size = got >= 8 ? BeU16(head + 6) : 0;
  if (size == 0) {
    t->memoTrouble = "its memo file " + t->memoPath + " gives a block size of 0";
    return;
  }
  t->memoBlockSize = size;
  // The header takes the first 512 bytes, however many blocks that is.
  t->memoHeaderBlocks = (512 + size - 1) / size;
}

std::string Leaf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The memo file's name as the table's name asks for it, for messages.
std::string MemoName(const std::string& path, const char* ext) {
  std::string file = Leaf(path);
  std::size_t dot = file.rfind('.');
  return (dot == std::string::npos || dot == 0 ? file : file.substr(0, dot)) + ext;
}

// Several files answer to the memo file's name in other letter cases: the
// table cannot say which is its own, so none is read.
std::string Ambiguous(const std::vector<std::string>& ties) {
  std::string names;
  for (const std::string& tie : ties) names += (names.empty() ? "" : ", ") + Leaf(tie);
  return "several files could be its memo file (" + names + "), none named as the table is";
}

// The memo file beside the table: the extension its version names, or,
// for a version that names none, a .DBT or else an .FPT. 0 or the finder's
// error, with the form found in t->memoForm.
int LookFor(DBfamTable* t, DBfamMemoForm byVersion, std::string* found, std::vector<std::string>* ties) {
  const char* ext = byVersion == DBfamMemoForm::kFpt ? "FPT" : "DBT";
  int rc = PlatSiblingHost(t->path.c_str(), ext, found, ties);
  if (byVersion != DBfamMemoForm::kNone) return rc;
  t->memoForm = DBfamMemoForm::kDbt3;
  if (rc != PLAT_ENOENT) return rc;
  int fpt = PlatSiblingHost(t->path.c_str(), "FPT", found, ties);
  if (fpt != PLAT_ENOENT) t->memoForm = DBfamMemoForm::kFpt;
  return fpt == PLAT_ENOENT ? rc : fpt;
}

void FindMemoFile(DBfamTable* t, DBfamMemoForm byVersion, DBfamMemoUse use) {
  bool needed = std::any_of(t->fields.begin(), t->fields.end(), [](const DBfamField& f) { return f.memo; });
  t->memoForm = byVersion;
  // A table without memo fields has nothing to look for, whatever its version says.
  if (!needed) return;
  if (use == DBfamMemoUse::kLeave) {
    t->memoState = DBfamMemoState::kLeft;
    t->memoTrouble = "its memo file is not read";
    return;
  }
  std::string found;
  std::vector<std::string> ties;
  int rc = LookFor(t, byVersion, &found, &ties);
  if (rc == PLAT_ENOTUNIQUE) {
    t->memoState = DBfamMemoState::kAmbiguous;
    t->memoTrouble = Ambiguous(ties);
    return;
  }
  if (rc != 0) {
    t->memoState = DBfamMemoState::kMissing;
    const char* ext = byVersion == DBfamMemoForm::kFpt ? ".FPT" : ".DBT";
    t->memoTrouble = "its memo file " + MemoName(t->path, ext) + " is missing";
    return;
  }
  t->memoState = DBfamMemoState::kUnusable;
  t->memoPath = found;
  if (PlatOpenReadHost(found.c_str(), &t->memoFd) != 0) {
    t->memoFd = -1;
    t->memoTrouble = "its memo file " + found + " cannot be opened";
    return;
  }
  ReadMemoHeader(t);
  if (!t->memoTrouble.empty()) {
    PlatClose(t->memoFd);
    t->memoFd = -1;
    return;
  }
  t->memoState = DBfamMemoState::kOpen;
}

}  // namespace
