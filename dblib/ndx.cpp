// .NDX indexes hung on an open table: open and close them, find the record
// of a key, and step from the current key to the next or previous one.
//
// Shape of the tree: a leaf holds KeysThisBlock entries naming records; an
// interior block (entry 0 has a child) holds KeysThisBlock keyed entries,
// each the greatest key below its child, plus one entry at position
// KeysThisBlock that carries only the pointer to the last child. The search
// goes into that last child when the key is greater than every key of the
// block, and the stepping visits it as the block's last child.
//
// A file that does not keep to this shape must never make us read outside
// the block or the pointer table, nor loop: headers whose entries would not
// fit a block are refused at open, and a block that cannot be right (a
// count beyond what it holds, a child pointer outside the file, a way down
// deeper than the file has blocks) ends a search as not found and a step as
// past the end. Each operation loads a bounded number of blocks.
#include <cstdlib>
#include <cstring>
#include <string>

#include "dblib/dblib.h"
#include "dblib/dbmem.h"
#include "dblib/lecodec.h"
#include "platform/platform.h"

namespace {

constexpr std::uint32_t kBlockSize = 512;
constexpr std::uint32_t kEntryHead = 8;  // GotoBlock and RecordNumber
constexpr int kMaxIndexes = 6;

void DecodeIndexHeader(DBndx_Header* idx, const unsigned char* b) {
  idx->StartingBlock = LeU32(b + 0);
  idx->BlockCnt = LeU32(b + 4);
  std::memcpy(idx->pad01, b + 8, sizeof idx->pad01);
  idx->KeyLength = LeU16(b + 12);
  idx->KeysPerBlock = LeU32(b + 14);
  idx->KeyLengthActual = LeU16(b + 18);
  std::memcpy(idx->pad02, b + 20, sizeof idx->pad02);
  std::memcpy(idx->KeyDescription, b + 24, sizeof idx->KeyDescription);
}

// Every entry a block can hold must lie inside the block, and its key
// inside the entry. A key length of 0 or a block of no entries cannot be a
// real index either.
bool HeaderFits(const DBndx_Header* idx) {
  std::uint64_t perBlock = idx->KeysPerBlock;
  std::uint64_t entry = idx->KeyLengthActual;
  return idx->KeyLength > 0 && entry >= kEntryHead + idx->KeyLength && perBlock > 0 &&
         4 + perBlock * entry <= kBlockSize;
}

void FreeIndex(DBndx_Header* idx) {
  std::free(idx->Block);
  std::free(idx->Key);
  std::free(idx);
}

int FailOpenDBX(DBndx_Header* idx, int fp, int code) {
  PlatClose(fp);
  if (idx != nullptr) FreeIndex(idx);
  DBerror = code;
  return 0;
}

// Slot k points at entry k, or holds nullptr when not even the entry's
// child pointer would fit inside the block (possible only for slot
// KeysPerBlock, the last child of a full interior block).
void FillPointerTable(DBndx_Header* idx) {
  for (std::uint32_t k = 0; k <= idx->KeysPerBlock; ++k) {
    std::uint32_t at = k * idx->KeyLengthActual;
    idx->Key[k] = at + 4 <= sizeof idx->Block->BlockData ? idx->Block->BlockData + at : nullptr;
  }
}

DBndx_Header* ActiveIndexOf(DBdbf_Header* dbf) {
  int n = dbf->ActiveIndex;
  if (n < 1 || n > kMaxIndexes) return nullptr;
  return dbf->idx[n - 1];
}

// Loads block `get_block` whole. False when it lies outside the file or
// cannot be read whole; the buffer then holds no usable block.
bool GetIdxBlock(DBndx_Header* idx, std::uint32_t get_block) {
  idx->Block->KeysThisBlock = 0;
  if (get_block == 0 || get_block >= idx->fileBlocks) return false;
  unsigned char raw[kBlockSize];
  std::size_t got = 0;
  if (PlatReadAt(idx->fp, std::uint64_t{get_block} * kBlockSize, raw, sizeof raw, &got) != 0 || got < sizeof raw) {
    return false;
  }
  idx->Block->KeysThisBlock = LeU32(raw);
  std::memcpy(idx->Block->BlockData, raw + 4, sizeof idx->Block->BlockData);
  return true;
}

std::uint32_t ChildOf(const DBndx_Header* idx, std::uint32_t k) { return LeU32(idx->Key[k]); }

bool IsInterior(const DBndx_Header* idx) { return ChildOf(idx, 0) != 0; }

// Loads a block and checks that every entry the search and the stepping use
// lies inside it and inside the pointer table: the keyed entries, and in an
// interior block the pointer-only one after them.
bool LoadBlock(DBndx_Header* idx, std::uint32_t b) {
  if (!GetIdxBlock(idx, b)) return false;
  std::uint32_t n = idx->Block->KeysThisBlock;
  if (n > idx->KeysPerBlock) return false;
  return !IsInterior(idx) || idx->Key[n] != nullptr;
}

// The entries of a loaded block that the stepping visits.
std::int64_t UsableEntries(const DBndx_Header* idx) {
  std::int64_t n = idx->Block->KeysThisBlock;
  return IsInterior(idx) ? n + 1 : n;
}

DBndx_Data EntryAt(const DBndx_Header* idx, std::uint32_t k) {
  const unsigned char* p = idx->Key[k];
  return DBndx_Data{LeU32(p), LeU32(p + 4), p + kEntryHead};
}

// The path stack. A failed push leaves the way without that block; the
// caller's own code replaces the 2.
void PushIdx(DBndx_Header* idx, std::uint32_t blockid, int cur_k) {
  auto* node = static_cast<IdxStack*>(DBmalloc(sizeof(IdxStack)));
  if (node == nullptr) {
    DBerror = DBerr_NoMemory;
    return;
  }
  *node = IdxStack{blockid, cur_k, idx->tos};
  idx->tos = node;
  ++idx->depth;
}

void PopIdx(DBndx_Header* idx, std::uint32_t* blockid, int* cur_k) {
  IdxStack* top = idx->tos;
  if (top == nullptr) return;
  *blockid = top->BlockID;
  *cur_k = top->kptr;
  idx->tos = top->Next;
  --idx->depth;
  std::free(top);
}

void ClearIdxStack(DBndx_Header* idx) {
  while (IdxStack* top = idx->tos) {
    idx->tos = top->Next;
    std::free(top);
  }
  idx->depth = 0;
}

// A tree has fewer levels than the file has blocks; a deeper way down can
// only come from a cycle of child pointers.
bool MayGoDeeper(const DBndx_Header* idx) { return idx->depth + 1 < idx->fileBlocks; }

// The search key against a stored key: unsigned bytes, at most KeyLength of
// them, ending after the stored key's first NUL.
int CompareKey(const DBndx_Header* idx, const unsigned char* key, const unsigned char* stored) {
  for (std::uint32_t i = 0; i < idx->KeyLength; ++i) {
    if (key[i] != stored[i]) return key[i] < stored[i] ? -1 : 1;
    if (stored[i] == 0) return 0;
  }
  return 0;
}

// Ends a way that found nothing usable: no current entry, no path.
void DropPosition(DBndx_Header* idx) {
  ClearIdxStack(idx);
  idx->kptr = -1;
}

int KeyNotFound(DBdbf_Header* dbf, DBndx_Header* idx) {
  DropPosition(idx);
  ReadDB(dbf, 0);
  DBerror = DBerr_NotFound;
  return 0;
}

// Makes entry k of the loaded leaf the current one and loads its record.
// A record that cannot be read whole (beyond the table, or a failed read)
// is no success: the caller would take the blanked buffers for the record.
// The entry stays current, so a step goes on from it; DBerror is ReadDB's.
int Reached(DBdbf_Header* dbf, DBndx_Header* idx, std::uint32_t k) {
  idx->kptr = static_cast<int>(k);
  return ReadDB(dbf, EntryAt(idx, k).RecordNumber);
}

// From the current entry one entry on (dir +1) or back (dir -1): up the
// path until a block has a further entry that way, then down to the nearest
// leaf entry below it. False when there is none, or the way meets a block
// that cannot be right.
bool StepEntry(DBndx_Header* idx, int dir, std::uint32_t* entry) {
  std::int64_t k = std::int64_t{idx->kptr} + dir;
  std::uint32_t b = 0;  // the loaded block's number, known once we leave the leaf
  std::uint64_t loads = 0;
  const std::uint64_t maxLoads = 2 * std::uint64_t{idx->fileBlocks} + 2;
  for (;;) {
    if (k >= 0 && k < UsableEntries(idx)) {
      auto at = static_cast<std::uint32_t>(k);
      if (!IsInterior(idx)) {
        *entry = at;
        return true;
      }
      if (!MayGoDeeper(idx) || ++loads > maxLoads) return false;
      std::uint32_t child = ChildOf(idx, at);
      PushIdx(idx, b, static_cast<int>(at));
      b = child;
      if (!LoadBlock(idx, b)) return false;
      k = dir > 0 ? 0 : UsableEntries(idx) - 1;
      continue;
    }
    if (idx->tos == nullptr) return false;
    int up = 0;
    PopIdx(idx, &b, &up);
    if (++loads > maxLoads || !LoadBlock(idx, b)) return false;
    k = std::int64_t{up} + dir;
  }
}

int StepKey(DBdbf_Header* dbf, int dir, int endCode) {
  DBndx_Header* idx = ActiveIndexOf(dbf);
  if (idx == nullptr) {
    DBerror = DBerr_NotIndexed;
    return 0;
  }
  if (idx->kptr < 0) {
    DBerror = DBerr_NoNextKey;
    return 0;
  }
  std::uint32_t k = 0;
  if (!StepEntry(idx, dir, &k)) {
    DropPosition(idx);
    DBerror = endCode;
    return 0;
  }
  return Reached(dbf, idx, k);
}

}  // namespace

int OpenDBX(DBdbf_Header* dbf, const char* fname) {
  if (dbf == nullptr) {
    DBerror = DBerr_NoDatabase;
    return 0;
  }
  int slot = 0;
  while (slot < 7 && dbf->idx[slot] != nullptr) ++slot;
  if (slot >= kMaxIndexes) {
    DBerror = DBerr_TooMany;
    return 0;
  }
  std::string name(fname);
  if (name.find('.') == std::string::npos) name += ".NDX";
  int fp = -1;
  if (PlatOpenRW(name.c_str(), &fp) != 0) {
    DBerror = DBerr_IndexOpen;
    return 0;
  }

  auto* idx = static_cast<DBndx_Header*>(DBcalloc(1, sizeof(DBndx_Header)));
  if (idx == nullptr) return FailOpenDBX(nullptr, fp, DBerr_NoMemory);
  unsigned char head[kBlockSize];
  std::size_t got = 0;
  if (PlatReadAt(fp, 0, head, sizeof head, &got) != 0 || got < sizeof head) return FailOpenDBX(idx, fp, DBerr_IndexHeader);
  DecodeIndexHeader(idx, head);
  if (!HeaderFits(idx)) return FailOpenDBX(idx, fp, DBerr_IndexHeader);

  idx->Block = static_cast<DBndx_Block*>(DBcalloc(1, sizeof(DBndx_Block)));
  idx->Key = static_cast<unsigned char**>(DBcalloc(std::size_t{idx->KeysPerBlock} + 1, sizeof(unsigned char*)));
  if (idx->Block == nullptr || idx->Key == nullptr) return FailOpenDBX(idx, fp, DBerr_NoMemory);
  FillPointerTable(idx);

  std::int64_t size = 0;
  PlatSeek(fp, 0, 2, &size);
  std::uint64_t blocks = size > 0 ? static_cast<std::uint64_t>(size) / kBlockSize : 0;
  idx->fileBlocks = blocks > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(blocks);

  idx->fp = fp;
  idx->kptr = -1;
  idx->tos = nullptr;
  dbf->idx[slot] = idx;
  dbf->ActiveIndex = slot + 1;
  DBerror = DBerr_NoError;
  return slot + 1;
}

void CloseDBX(DBdbf_Header* hdr, int Index) {
  DBerror = DBerr_NoError;
  if (Index < 1 || Index > 7 || hdr->idx[Index - 1] == nullptr) return;
  DBndx_Header* idx = hdr->idx[Index - 1];
  ClearIdxStack(idx);
  PlatClose(idx->fp);
  FreeIndex(idx);
  hdr->idx[Index - 1] = nullptr;
}

// Goes down at the first entry whose key is not less than the search key,
// so that of several equal keys the first in key order is found.
int ReadDBkey(DBdbf_Header* dbf, const char* key) {
  DBndx_Header* idx = ActiveIndexOf(dbf);
  if (idx == nullptr) {
    DBerror = DBerr_NotIndexed;
    return 0;
  }
  DropPosition(idx);
  const auto* want = reinterpret_cast<const unsigned char*>(key);
  std::uint32_t b = idx->StartingBlock;
  for (std::uint32_t level = 0; level < idx->fileBlocks; ++level) {
    if (!LoadBlock(idx, b)) break;
    std::uint32_t n = idx->Block->KeysThisBlock;
    std::uint32_t k = 0;
    while (k < n && CompareKey(idx, want, EntryAt(idx, k).KeyData) > 0) ++k;
    if (!IsInterior(idx)) {
      if (k < n && CompareKey(idx, want, EntryAt(idx, k).KeyData) == 0) return Reached(dbf, idx, k);
      break;
    }
    if (!MayGoDeeper(idx)) break;
    PushIdx(idx, b, static_cast<int>(k));
    b = ChildOf(idx, k);
  }
  return KeyNotFound(dbf, idx);
}

int NextDBkey(DBdbf_Header* dbf) { return StepKey(dbf, +1, DBerr_AtEOF); }

int PrevDBkey(DBdbf_Header* dbf) { return StepKey(dbf, -1, DBerr_AtBOF); }
