// .DBF tables: open, read one record into the field buffers, replace field
// values, write them back, close.
//
// Records are served from a window of the file (`cache`) so that a pass in
// record order costs one system call per window, not one per field. A
// record not wholly inside the file, or whose read fails, is refused with
// "Database at EOF" and leaves blank buffers.
#include <cstdlib>
#include <cstring>
#include <string>

#include "dblib/dblib.h"
#include "dblib/dbmem.h"
#include "dblib/lecodec.h"
#include "platform/platform.h"

namespace {

constexpr std::uint32_t kNoRecord = 0xFFFFFFFFu;
constexpr std::uint32_t kCacheSize = 128 * 1024;
constexpr unsigned char kTerminator = 0x0D;

enum : int { kOk = 0, kOpenError = 1, kNoMemory = 2, kHeaderRead = 3, kStructRead = 4, kAtEof = 10, kNoField = 14 };

void FreeFields(DBdbf_Field* f) {
  while (f != nullptr) {
    DBdbf_Field* next = f->Next;
    std::free(f->Data);
    std::free(f);
    f = next;
  }
}

// Releases a table that never reached the caller and sets the code.
DBdbf_Header* FailOpen(DBdbf_Header* hdr, int code) {
  PlatClose(hdr->fp);
  FreeFields(hdr->Fields);
  std::free(hdr->cache);
  std::free(hdr);
  DBerror = code;
  return nullptr;
}

DBdbf_Field* NewField(std::uint8_t size) {
  auto* f = static_cast<DBdbf_Field*>(DBcalloc(1, sizeof(DBdbf_Field)));
  if (f == nullptr) return nullptr;
  f->Size = size;
  f->Data = static_cast<char*>(DBcalloc(std::size_t{size} + 1, 1));
  if (f->Data == nullptr) {
    std::free(f);
    return nullptr;
  }
  return f;
}

void DecodeHeader(DBdbf_Header* hdr, const unsigned char* b) {
  hdr->pad01 = b[0];
  hdr->Year = b[1];
  hdr->Month = b[2];
  hdr->Day = b[3];
  hdr->RecordCnt = LeU32(b + 4);
  hdr->StartOffset = LeU16(b + 8);
  hdr->RecordLength = LeU16(b + 10);
  std::memcpy(hdr->pad02, b + 12, sizeof hdr->pad02);
}

void DecodeDescriptor(DBdbf_Field* f, const unsigned char* b) {
  std::memcpy(f->Name, b, sizeof f->Name);
  f->Type = static_cast<char>(b[11]);
  std::memcpy(f->pad01, b + 12, sizeof f->pad01);
  f->Size = b[16];
  f->DP = b[17];
  std::memcpy(f->pad02, b + 18, sizeof f->pad02);
}

// Reads the descriptors up to and including the terminating piece and
// appends a node per field. kOk or the failure's code.
int ReadDescriptors(DBdbf_Header* hdr) {
  DBdbf_Field* tail = hdr->Fields;
  unsigned char piece[32];
  for (;;) {
    std::size_t got = 0;
    if (PlatRead(hdr->fp, piece, sizeof piece, &got) != 0 || got < sizeof piece) return kStructRead;
    if (piece[0] == kTerminator) return kOk;
    DBdbf_Field* f = NewField(piece[16]);
    if (f == nullptr) return kNoMemory;
    DecodeDescriptor(f, piece);
    tail->Next = f;
    tail = f;
    hdr->recBytes += f->Size;
  }
}

std::uint32_t RecordStart(const DBdbf_Header* hdr, std::uint32_t recnum) {
  return static_cast<std::uint32_t>(hdr->StartOffset + (recnum - 1u) * std::uint32_t{hdr->RecordLength});
}

// The record's bytes at `pos`, from the window (refilled when needed), or
// nullptr when the file does not hold them all.
const unsigned char* RecordBytes(DBdbf_Header* hdr, std::uint64_t pos) {
  std::uint64_t need = hdr->recBytes;
  if (pos >= hdr->cachePos && pos + need <= hdr->cachePos + hdr->cacheLen) return hdr->cache + (pos - hdr->cachePos);
  std::size_t got = 0;
  hdr->cacheLen = 0;
  if (PlatReadAt(hdr->fp, pos, hdr->cache, kCacheSize, &got) != 0) return nullptr;
  hdr->cachePos = pos;
  hdr->cacheLen = static_cast<std::uint32_t>(got);
  return got >= need ? hdr->cache : nullptr;
}

// Records wider than the window are read field by field.
bool ReadWide(DBdbf_Header* hdr, std::uint64_t pos) {
  for (DBdbf_Field* f = hdr->Fields; f != nullptr; f = f->Next) {
    std::size_t got = 0;
    if (PlatReadAt(hdr->fp, pos, f->Data, f->Size, &got) != 0 || got < f->Size) return false;
    pos += f->Size;
  }
  return true;
}

// Field values are short; a library memcpy or a `rep movs` costs more
// than the copy itself, so copy in fixed-size pieces, the last one
// overlapping the one before.
void CopyValue(char* dst, const unsigned char* src, std::size_t n) {
  if (n >= 16) {
    for (std::size_t i = 0; i + 16 <= n; i += 16) std::memcpy(dst + i, src + i, 16);
    std::memcpy(dst + n - 16, src + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(dst, src, 8);
    std::memcpy(dst + n - 8, src + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(dst, src, 4);
    std::memcpy(dst + n - 4, src + n - 4, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<char>(src[i]);
  }
}

bool ReadRecord(DBdbf_Header* hdr, std::uint64_t pos) {
  if (hdr->recBytes > kCacheSize) {
    for (DBdbf_Field* f = hdr->Fields; f != nullptr; f = f->Next) f->Changed = 0;
    return ReadWide(hdr, pos);
  }
  const unsigned char* src = RecordBytes(hdr, pos);
  if (src == nullptr) return false;
  for (DBdbf_Field* f = hdr->Fields; f != nullptr; f = f->Next) {
    f->Changed = 0;
    CopyValue(f->Data, src, f->Size);
    src += f->Size;
  }
  return true;
}

bool SameNameIgnoringCase(const char* a, const char* stored) {
  for (std::size_t i = 0; i < sizeof(DBdbf_Field::Name); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(stored[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
    if (x == 0) return true;
  }
  return a[sizeof(DBdbf_Field::Name)] == '\0';
}

}  // namespace

void InzFields(DBdbf_Header* hdr) {
  for (DBdbf_Field* f = hdr->Fields; f != nullptr; f = f->Next) {
    f->Changed = 0;
    std::memset(f->Data, ' ', f->Size);
    f->Data[f->Size] = '\0';
  }
}

DBdbf_Header* OpenDB(const char* fname) {
  std::string name(fname);
  if (name.find('.') == std::string::npos) name += ".DBF";
  int fp = -1;
  if (PlatOpenRW(name.c_str(), &fp) != 0) {
    DBerror = kOpenError;
    return nullptr;
  }
  auto* hdr = static_cast<DBdbf_Header*>(DBcalloc(1, sizeof(DBdbf_Header)));
  if (hdr == nullptr) {
    PlatClose(fp);
    DBerror = kNoMemory;
    return nullptr;
  }
  hdr->fp = fp;
  hdr->RecNo = kNoRecord;

  unsigned char head[32];
  std::size_t got = 0;
  if (PlatRead(fp, head, sizeof head, &got) != 0 || got < sizeof head) return FailOpen(hdr, kHeaderRead);
  DecodeHeader(hdr, head);

  hdr->Fields = NewField(1);
  hdr->cache = static_cast<unsigned char*>(DBmalloc(kCacheSize));
  if (hdr->Fields == nullptr || hdr->cache == nullptr) return FailOpen(hdr, kNoMemory);
  std::memcpy(hdr->Fields->Name, "*Del*", 6);
  hdr->Fields->Type = 'C';
  hdr->recBytes = 1;

  int rc = ReadDescriptors(hdr);
  if (rc != kOk) return FailOpen(hdr, rc);

  InzFields(hdr);
  ReadDB(hdr, 1);
  DBerror = kOk;
  return hdr;
}

int ReadDB(DBdbf_Header* hdr, std::uint32_t recnum) {
  if (recnum == 0 || recnum > hdr->RecordCnt || !ReadRecord(hdr, RecordStart(hdr, recnum))) {
    hdr->RecNo = kNoRecord;
    InzFields(hdr);
    DBerror = kAtEof;
    return 0;
  }
  hdr->RecNo = recnum;
  DBerror = kOk;
  return 1;
}

int ReplaceDBfld(DBdbf_Header* hdr, const char* name, const char* newdata) {
  for (DBdbf_Field* f = hdr->Fields; f != nullptr; f = f->Next) {
    if (!SameNameIgnoringCase(name, f->Name)) continue;
    f->Changed = 1;
    std::memcpy(f->Data, newdata, f->Size);
    DBerror = kOk;
    return 1;
  }
  DBerror = kNoField;
  return 0;
}

int ReplaceDB(DBdbf_Header* hdr) {
  std::uint32_t recnum = hdr->RecNo;
  if (recnum == 0 || recnum > hdr->RecordCnt) {
    DBerror = kAtEof;
    return 0;
  }
  hdr->cacheLen = 0;  // the window no longer matches the file
  std::int64_t start = RecordStart(hdr, recnum);
  std::int64_t pos = 0;
  PlatSeek(hdr->fp, start, 0, &pos);
  bool failed = false;
  for (DBdbf_Field* f = hdr->Fields; f != nullptr && !failed; f = f->Next) {
    if (!f->Changed) {
      PlatSeek(hdr->fp, f->Size, 1, &pos);
      continue;
    }
    std::size_t put = 0;
    failed = PlatWrite(hdr->fp, f->Data, f->Size, &put) != 0;
    f->Changed = 0;
  }
  PlatSeek(hdr->fp, start, 0, &pos);
  if (failed) {
    hdr->RecNo = kNoRecord;
    DBerror = kAtEof;
    return 0;
  }
  DBerror = kOk;
  return 1;
}

void CloseDB(DBdbf_Header* hdr) {
  for (int n = 1; n <= 6; ++n) {
    if (hdr->idx[n - 1] != nullptr) CloseDBX(hdr, n);
  }
  PlatClose(hdr->fp);
  FreeFields(hdr->Fields);
  std::free(hdr->cache);
  std::free(hdr);
  DBerror = kOk;
}
