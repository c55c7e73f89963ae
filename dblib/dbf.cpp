// .DBF tables: open, read one record into the field buffers, replace field
// values, write them back, close.
//
// A pass in record order is served from a window of the file (`cache`), so
// that it costs one system call per window, not one per field. The window
// never outlives a change: every ReplaceDB of the process, through any
// table, retires every window, and a read that does not follow the record
// read before it goes to the file. A record not wholly inside the file, or
// whose read fails, is refused with "Database at EOF" and leaves blank
// buffers.
//
// A header is accepted only when its parts fit together: the descriptors
// and their terminator end before record 1, and a record has room for the
// deletion flag and every field. Records then never overlap each other or
// the header, and the descriptor list is bounded by the 64 KiB that
// StartOffset can reach, whatever the file holds.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bytes/shortcopy.h"
#include "dblib/dblib.h"
#include "dblib/dbmem.h"
#include "dblib/lecodec.h"
#include "platform/platform.h"

namespace {

constexpr std::uint32_t kNoRecord = 0xFFFFFFFFu;
constexpr std::uint64_t kNoPosition = ~std::uint64_t{0};
constexpr std::uint32_t kCacheSize = 128 * 1024;
constexpr std::uint32_t kPiece = 32;
constexpr unsigned char kTerminator = 0x0D;
// An accepted header's records are no longer than its 16-bit RecordLength,
// so every record fits the window whole.
static_assert(kCacheSize > 0xFFFF);

// ReplaceDB calls of the process so far; a window filled at another count
// may hold bytes that have changed since.
std::uint64_t gWrites = 0;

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

// Reads the descriptors up to and including the terminator and appends a
// node per field. The piece that holds the terminator may be cut short by
// the end of the file (a table without records): its first byte is all
// that is needed. Each piece must end before record 1 starts. DBerr_NoError
// or the failure's code.
int ReadDescriptors(DBdbf_Header* hdr) {
  DBdbf_Field* tail = hdr->Fields;
  unsigned char piece[kPiece];
  for (std::uint32_t at = kPiece;; at += kPiece) {
    std::size_t got = 0;
    if (PlatRead(hdr->fp, piece, sizeof piece, &got) != 0 || got == 0) return DBerr_StructureRead;
    if (piece[0] == kTerminator) return at + 1 <= hdr->StartOffset ? DBerr_NoError : DBerr_StructureRead;
    if (got < sizeof piece || at + kPiece + 1 > hdr->StartOffset) return DBerr_StructureRead;
    DBdbf_Field* f = NewField(piece[16]);
    if (f == nullptr) return DBerr_NoMemory;
    DecodeDescriptor(f, piece);
    tail->Next = f;
    tail = f;
    hdr->recBytes += f->Size;
  }
}

std::uint64_t RecordStart(const DBdbf_Header* hdr, std::uint32_t recnum) {
  return std::uint64_t{hdr->StartOffset} + std::uint64_t{recnum - 1u} * hdr->RecordLength;
}

// The record's bytes at `pos`, or nullptr when the file does not hold them
// all. Only a record that follows the one read before is taken from the
// window, and only from a window no write has retired; otherwise such a
// record refills the window from its own start onwards. Any other record
// is read alone, straight from the file.
const unsigned char* RecordBytes(DBdbf_Header* hdr, std::uint64_t pos) {
  std::uint64_t need = hdr->recBytes;
  bool inOrder = pos == hdr->followPos;
  if (inOrder && hdr->cacheWrites == gWrites && pos >= hdr->cachePos &&
      pos + need <= hdr->cachePos + hdr->cacheLen) {
    return hdr->cache + (pos - hdr->cachePos);
  }
  std::size_t got = 0;
  hdr->cacheLen = 0;
  if (PlatReadAt(hdr->fp, pos, hdr->cache, inOrder ? kCacheSize : need, &got) != 0) return nullptr;
  hdr->cachePos = pos;
  hdr->cacheLen = static_cast<std::uint32_t>(got);
  hdr->cacheWrites = gWrites;
  return got >= need ? hdr->cache : nullptr;
}

bool ReadRecord(DBdbf_Header* hdr, std::uint64_t pos) {
  const unsigned char* src = RecordBytes(hdr, pos);
  if (src == nullptr) return false;
  for (DBdbf_Field* f = hdr->Fields; f != nullptr; f = f->Next) {
    f->Changed = 0;
    bytes::CopyShort(f->Data, src, f->Size);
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

std::string DBdbfName(const char* fname) {
  std::string name(fname);
  if (name.find('.') == std::string::npos) name += ".DBF";
  return name;
}

void InzFields(DBdbf_Header* hdr) {
  for (DBdbf_Field* f = hdr->Fields; f != nullptr; f = f->Next) {
    f->Changed = 0;
    std::memset(f->Data, ' ', f->Size);
    f->Data[f->Size] = '\0';
  }
}

namespace {

// What an open does after the file's open: the header, the deletion flag's
// field, the descriptors, the first record. Whoever opened the file, the
// table is read the same way; a failure closes the file.
DBdbf_Header* OpenOnHandle(int fp) {
  auto* hdr = static_cast<DBdbf_Header*>(DBcalloc(1, sizeof(DBdbf_Header)));
  if (hdr == nullptr) {
    PlatClose(fp);
    DBerror = DBerr_NoMemory;
    return nullptr;
  }
  hdr->fp = fp;
  hdr->RecNo = kNoRecord;
  hdr->followPos = kNoPosition;

  unsigned char head[kPiece];
  std::size_t got = 0;
  if (PlatRead(fp, head, sizeof head, &got) != 0 || got < sizeof head) return FailOpen(hdr, DBerr_HeaderRead);
  DecodeHeader(hdr, head);

  hdr->Fields = NewField(1);
  // Room past the window for the readers of DBrawSlack, never filled by
  // a read: zeros from here on.
  hdr->cache = static_cast<unsigned char*>(DBcalloc(kCacheSize + DBrawSlack, 1));
  if (hdr->Fields == nullptr || hdr->cache == nullptr) return FailOpen(hdr, DBerr_NoMemory);
  std::memcpy(hdr->Fields->Name, "*Del*", 6);
  hdr->Fields->Type = 'C';
  hdr->recBytes = 1;

  int rc = ReadDescriptors(hdr);
  // Padding after the fields is allowed; a record too short for them
  // would overlap the next one.
  if (rc == DBerr_NoError && hdr->RecordLength < hdr->recBytes) rc = DBerr_StructureRead;
  if (rc != DBerr_NoError) return FailOpen(hdr, rc);

  InzFields(hdr);
  ReadDB(hdr, 1);
  DBerror = DBerr_NoError;
  return hdr;
}

}  // namespace

DBdbf_Header* OpenDB(const char* fname) {
  std::string name = DBdbfName(fname);
  int fp = -1;
  if (PlatOpenRW(name.c_str(), &fp) != 0) {
    DBerror = DBerr_OpenError;
    return nullptr;
  }
  return OpenOnHandle(fp);
}

DBdbf_Header* OpenDBread(const char* hostPath) {
  int fp = -1;
  if (PlatOpenReadHost(hostPath, &fp) != 0) {
    DBerror = DBerr_OpenError;
    return nullptr;
  }
  return OpenOnHandle(fp);
}

int ReadDB(DBdbf_Header* hdr, std::uint32_t recnum) {
  std::uint64_t pos = recnum == 0 ? kNoPosition : RecordStart(hdr, recnum);
  if (recnum == 0 || recnum > hdr->RecordCnt || !ReadRecord(hdr, pos)) {
    hdr->RecNo = kNoRecord;
    hdr->followPos = kNoPosition;
    InzFields(hdr);
    DBerror = DBerr_AtEOF;
    return 0;
  }
  hdr->RecNo = recnum;
  hdr->followPos = pos + hdr->RecordLength;
  DBerror = DBerr_NoError;
  return 1;
}

const char* ReadDBraw(DBdbf_Header* hdr, std::uint32_t recnum) {
  std::uint64_t pos = recnum == 0 ? kNoPosition : RecordStart(hdr, recnum);
  const unsigned char* src = recnum == 0 || recnum > hdr->RecordCnt ? nullptr : RecordBytes(hdr, pos);
  if (src == nullptr) {
    hdr->followPos = kNoPosition;
    DBerror = DBerr_AtEOF;
    return nullptr;
  }
  hdr->followPos = pos + hdr->RecordLength;
  DBerror = DBerr_NoError;
  return reinterpret_cast<const char*>(src);
}

const char* ReadDBrun(DBdbf_Header* hdr, std::uint32_t recnum, std::uint32_t most, std::uint32_t* run) {
  *run = 0;
  const char* first = ReadDBraw(hdr, recnum);
  if (first == nullptr) return nullptr;
  // The window holds this record; the ones after it that it holds whole
  // come with it, so the caller pays for one call per window.
  std::uint64_t pos = hdr->followPos - hdr->RecordLength;
  std::uint64_t held = hdr->cachePos + hdr->cacheLen - pos - hdr->recBytes;
  std::uint64_t n = held / hdr->RecordLength + 1;
  n = std::min<std::uint64_t>({n, std::max<std::uint32_t>(most, 1), std::uint64_t{hdr->RecordCnt} - recnum + 1});
  hdr->followPos = pos + n * hdr->RecordLength;
  *run = static_cast<std::uint32_t>(n);
  return first;
}

int ReplaceDBfld(DBdbf_Header* hdr, const char* name, const char* newdata) {
  for (DBdbf_Field* f = hdr->Fields; f != nullptr; f = f->Next) {
    if (!SameNameIgnoringCase(name, f->Name)) continue;
    f->Changed = 1;
    std::memcpy(f->Data, newdata, f->Size);
    DBerror = DBerr_NoError;
    return 1;
  }
  DBerror = DBerr_NoField;
  return 0;
}

int ReplaceDB(DBdbf_Header* hdr) {
  std::uint32_t recnum = hdr->RecNo;
  if (recnum == 0 || recnum > hdr->RecordCnt) {
    DBerror = DBerr_AtEOF;
    return 0;
  }
  // Every window of the process, over this file through any table or not,
  // may now hold old bytes.
  ++gWrites;
  auto start = static_cast<std::int64_t>(RecordStart(hdr, recnum));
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
    DBerror = DBerr_AtEOF;
    return 0;
  }
  DBerror = DBerr_NoError;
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
  DBerror = DBerr_NoError;
}
