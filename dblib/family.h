// dblib: the dBase family beyond dBase III+, read only, for converters.
//
// Owns a read-only view of a .DBF table of any version that dBase III+,
// dBase IV, FoxBASE, FoxPro 2 and Visual FoxPro wrote: its header bytes,
// its fields with their flags, the decoding of one stored value of each
// type, the null and length bits of _NullFlags, and the table's memo file
// (.DBT or .FPT beside it), whose memos are read one at a time, only when
// asked for, through bounded reads. Nothing here touches OpenDB, ReadDB or
// their structures. Calls platform/ and the C++ library; called by the
// programs, the fuzz targets and tests.
//
// No allocation per record: a table holds one window of record bytes and
// one memo buffer, both reused; a value points into them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the first bytes of a file say, before any field is read.
struct DBfamInfo {
  std::uint8_t version = 0;          // byte 0
  const char* versionName = "";      // "dBase III+", "dBase IV", "FoxPro 2", "Visual FoxPro", "FoxBASE"
  bool known = false;                // a version this library reads
  bool vfp = false;                  // Visual FoxPro: binary memo pointers, B as a double, _NullFlags
  bool encrypted = false;            // byte 15 nonzero
  std::uint8_t languageDriver = 0;   // byte 29, names the code page
  std::uint8_t tableFlags = 0;       // byte 28 (VFP: 0x02 a memo file)
  std::uint32_t recordCount = 0;     // bytes 4-7
  std::uint16_t headerLength = 0;    // bytes 8-9: where record 1 starts
  std::uint16_t recordLength = 0;    // bytes 10-11, the deletion flag included
};

// Reads the 32 header bytes `head` (n of them) into *info. "" when a table
// of that version, not encrypted, may be read; otherwise why not, naming
// what the table is ("a dBase 7 table (version byte 0x04) ...").
std::string DBfamProbe(const unsigned char* head, std::size_t n, DBfamInfo* info);

// The memo file a table keeps its memos in.
enum class DBfamMemoForm : std::uint8_t {
  kNone,    // the version has none and no field needs one
  kDbt3,    // dBase III+ .DBT: 512-byte blocks, a memo ends at 0x1A
  kDbt4,    // dBase IV .DBT: block size in the header, each memo with its length
  kFpt,     // FoxPro .FPT: block size in the header, each memo with type and length
};

// What becomes of the memo file at open.
enum class DBfamMemoUse : std::uint8_t {
  kRead,    // found beside the table and opened
  kLeave,   // not looked for: every memo reads as null, for a caller that shows none
};

// How the memo file was found.
enum class DBfamMemoState : std::uint8_t {
  kNotNeeded,  // no field keeps its value in a memo file
  kOpen,       // found and usable
  kLeft,       // not looked for (DBfamMemoUse::kLeave)
  kMissing,    // no file of its name beside the table
  kAmbiguous,  // several files answer to its name, none with the table's stem as written
  kUnusable,   // found, but it cannot be opened or read, or places no memo (a block size of 0)
};

inline constexpr std::uint8_t DBfamFlagSystem = 0x01;    // hidden: _NullFlags
inline constexpr std::uint8_t DBfamFlagNullable = 0x02;
inline constexpr std::uint8_t DBfamFlagBinary = 0x04;    // bytes, no code page
inline constexpr std::uint8_t DBfamFlagAutoinc = 0x0C;   // both bits set

struct DBfamField {
  char name[12] = {};        // up to the descriptor's first NUL
  char type = 'C';           // the type letter as the table declares it
  std::uint32_t offset = 0;  // inside the record (byte 0 is the deletion flag)
  std::uint32_t width = 0;   // bytes in the record; Clipper's wide C applied
  std::uint8_t decimals = 0;
  std::uint8_t flags = 0;    // descriptor byte 18 (VFP)
  bool hidden = false;       // a system field: never shown
  bool nullable = false;
  bool binary = false;       // C, M, V-as-Q: bytes rather than text
  bool autoincrement = false;
  bool memo = false;         // the value is a reference into the memo file
  bool wideC = false;        // width taken as width + 256 * decimals
  int nullBit = -1;          // bit of _NullFlags, or -1
  int lengthBit = -1;        // V, Q: bit of _NullFlags that says the length is in the last byte
};

struct DBfamTable {
  DBfamInfo info;
  std::string path;                  // the table's host path as opened
  std::vector<DBfamField> fields;    // in record order, hidden ones included
  int nullFlags = -1;                // index of the _NullFlags field in `fields`, or -1

  DBfamMemoForm memoForm = DBfamMemoForm::kNone;
  DBfamMemoState memoState = DBfamMemoState::kNotNeeded;
  std::string memoPath;              // the memo file found, or "" when missing
  std::uint32_t memoBlockSize = 0;   // bytes per block (0: the memo file is unusable)
  std::string memoTrouble;           // why every memo is null ("" when the file serves),
                                     // naming the file looked for or the files that answer

  // The library's own.
  int fd = -1;
  int memoFd = -1;
  std::uint64_t fileSize = 0;
  std::uint64_t memoSize = 0;
  std::uint32_t memoHeaderBlocks = 0;
  std::vector<unsigned char> window;
  std::uint64_t windowPos = 0;
  std::size_t windowLen = 0;
  std::vector<unsigned char> memoBuf;
};

enum class DBfamOpenFail : std::uint8_t {
  kNone,
  kCannotOpen,   // the file cannot be opened or read
  kRefused,      // a version this library does not read, or encrypted
  kDamaged,      // a header whose parts do not fit together
};

// Opens a table read-only by its host path, reads its header and fields
// and, as `memo` asks, finds its memo file beside it (the name in any
// letter case, as PlatSiblingHost finds it). nullptr with *fail and *why
// set on failure. A memo file missing, ambiguous or unusable is no
// failure of the open: memoState and memoTrouble say what, every memo of
// the table reads as null, and the caller decides whether that will do.
DBfamTable* DBfamOpen(const char* hostPath, DBfamOpenFail* fail, std::string* why,
                      DBfamMemoUse memo = DBfamMemoUse::kRead);
void DBfamClose(DBfamTable* t);

// Record `recnum` (from 1): its recordLength bytes, valid until the next
// call on the table; nullptr when it is out of range or not wholly inside
// the file. Records read in order cost one read per window, not per record.
const unsigned char* DBfamRecord(DBfamTable* t, std::uint32_t recnum);
inline bool DBfamDeleted(const unsigned char* rec) { return rec[0] == '*'; }

enum class DBfamKind : std::uint8_t {
  kNull,       // blank, null bit set, no memo
  kInvalid,    // stored bytes that cannot be read: `why` says how
  kText,       // bytes in the table's code page: data, size
  kBytes,      // binary: data, size
  kDigits,     // N, F: the stored number, blanks trimmed: data, size
  kInt,        // I, +: integer
  kDouble,     // B (VFP), O: real
  kCurrency,   // Y: integer in ten-thousandths
  kDate,       // D: year, month, day
  kDateTime,   // T, @: year, month, day, msec since midnight
  kLogical,    // L: logical
  kMemo,       // M, G, P, W, B outside VFP: block in the memo file; read it with DBfamMemo
};

struct DBfamValue {
  DBfamKind kind = DBfamKind::kNull;
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  std::int64_t integer = 0;
  double real = 0;
  int year = 0, month = 0, day = 0;
  std::uint32_t msec = 0;
  bool logical = false;
  std::uint32_t block = 0;
  const char* why = "";
};

// The value of field `f` in record `rec` (DBfamRecord's bytes). Text of a
// C field comes cut at its first NUL and without trailing blanks; of a V
// field cut at its length and its first NUL. Never reads outside the record.
DBfamValue DBfamDecode(const DBfamTable* t, const DBfamField& f, const unsigned char* rec);

enum class DBfamMemoResult : std::uint8_t {
  kOk,        // *out holds the memo
  kMissing,   // the memo file is not open (t->memoState, t->memoTrouble): null
  kDamaged,   // this memo cannot be read (`why`): null
};

struct DBfamMemoValue {
  const unsigned char* data = nullptr;  // in the table's memo buffer, valid until the next memo read
  std::size_t size = 0;
  bool binary = false;                  // bytes rather than text
  const char* why = "";                 // for kDamaged and kMissing
};

// Reads the memo at `block` for field `f` (from a kMemo value) with
// bounded reads of the memo file alone. A memo whose block lies in the
// header or past the file, or whose length or end lies past the file, is
// kDamaged; nothing outside the file is ever read.
DBfamMemoResult DBfamMemo(DBfamTable* t, const DBfamField& f, std::uint32_t block, DBfamMemoValue* out);
