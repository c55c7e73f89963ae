// Reading and writing a file's header image (READRD, WRITERD), and the
// release of a descriptor.
#include <array>
#include <cstring>

#include "engine/catalogue/names.h"
#include "engine/core/errors.h"
#include "engine/core/hooks.h"
#include "engine/core/memory.h"
#include "engine/core/oslayer.h"
#include "engine/catalogue/fieldtypes.h"
#include "engine/storage/rd.h"

namespace {

// Owns the pieces of a descriptor under construction, so that a refusal or
// a raise in the middle releases them all.
struct RdBuild {
  RD* rd = nullptr;
  ~RdBuild() { RDFREE(rd); }
  RD* release() {
    RD* r = rd;
    rd = nullptr;
    return r;
  }
};

// The positions the file format keeps for in-memory pointers and the
// handle: kept zero in the image, so a written header carries zeros there.
void ZeroEngineSlots(RD* rd, std::uint16_t slotsAt, std::uint16_t slotBytes) {
  static constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 7> slots{{
      {0x12, 2}, {0x16, 4}, {0x1a, 4}, {0x30, 4}, {0x34, 4}, {0x40, 4}, {0x44, 4}}};
  for (auto [at, width] : slots) std::memset(rd->image + at, 0, width);
  std::memset(rd->image + slotsAt, 0, slotBytes);
}

// The checks that let every later step trust the header's numbers: the
// parts of the image fit inside it, each number or date field has its
// type's width and the fields add up to the record, the block size is one
// the pool can hold, and the chain's counters stay within the blocks the
// file has allocated.
bool CountersFit(const RD* rd) {
  std::uint16_t blocks = fileBlocks(rd);
  if (firstBlock(rd) > blocks || lastBlock(rd) > blocks || freeBlock(rd) > blocks) return false;
  if (usedBlocks(rd) > blocks || writtenBlocks(rd) > blocks) return false;
  if (numRecords(rd) < 0) return false;
  // A fresh index has no block yet, whatever root it names; once it has
  // blocks, its root is one of them (block number 0 stands for none).
  if (ISINDEX(rd) != 0) return blocks == 0 || (rootBlock(rd) >= 1 && rootBlock(rd) <= blocks);
  // A table's chain is empty or has both ends, and a table that has blocks
  // keeps at least one of them in its chain.
  if ((firstBlock(rd) == 0) != (lastBlock(rd) == 0) || (firstBlock(rd) == 0) != (usedBlocks(rd) == 0)) return false;
  // Every block of a chain of several holds a record.
  if (usedBlocks(rd) > 1 && numRecords(rd) < usedBlocks(rd)) return false;
  return blocks == 0 || firstBlock(rd) != 0;
}

bool FieldsFit(const RD* rd) {
  // Even a header without fields needs a record size that the block
  // arithmetic can divide by: an index without fields is never refused later.
  std::uint32_t size = recordSize(rd);
  if (size == 0 || size + BLK_RECORDS > BLOCKSIZE(rd)) return false;
  std::uint16_t n = numFields(rd);
  if (n == 0) return true;  // refused by the loader, which says so itself
  if (numKeyFields(rd) > n) return false;
  std::uint32_t widths = 0;
  for (std::uint16_t i = 0; i < n; ++i) {
    std::uint8_t type = rd->image[HDR_FIELDTYPES + 2 * i];
    std::uint8_t width = rd->image[HDR_FIELDTYPES + 2 * i + 1];
    // A number or date of another width than its type's has no value that
    // could be read: the header is wrong, not the values.
    if (width == 0 || (STOREDWIDTH(type) != 0 && width != STOREDWIDTH(type))) return false;
    widths += width;
  }
  // An index record carries the key and then the block and count words.
  return ISINDEX(rd) != 0 ? widths <= size : widths == size;
}

bool FixedPartFits(const RD* rd, std::uint16_t size) {
  if (fileType(rd) > FILE_SXMAINTAINED) return false;
  if (blockSizeK(rd) < 1 || blockSizeK(rd) > 4) return false;
  if (fileVersion(rd) > 3 && size > headerSize(rd)) return false;
  return FieldsFit(rd) && CountersFit(rd);
}

// Sets the name pointer slots of a table by walking the names' terminators;
// false when a name, or the auxiliary area, does not end inside the image.
bool PlaceTableNames(RD* rd, std::uint16_t size) {
  std::uint16_t n = numFields(rd);
  std::uint32_t at = HDR_FIELDTYPES + 6u * n + 4u;
  rd->namePointers[0] = static_cast<std::uint16_t>(at);
  at += TABLENAMESIZE;
  for (std::uint16_t i = 1; i <= n; ++i) {
    if (at >= size) return false;
    const void* end = std::memchr(rd->image + at, 0, size - at);
    if (end == nullptr) return false;
    rd->namePointers[i] = static_cast<std::uint16_t>(at);
    at = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(end) - rd->image) + 1;
  }
  if (encryption(rd) != 0) {
    if (at + n > size) return false;
    rd->auxStart = rd->image + at;
    rd->auxEnd = rd->auxStart + n;
  }
  return true;
}

// Each field's entry, gathered once here so that a value read or a type
// asked is one look-up: the record offset, type, width, family and type
// text. The widths were checked to sum within the record size, so every
// offset fits 16 bits.
void PlaceFields(RD* rd) {
  std::uint16_t n = numFields(rd);
  rd->fields = static_cast<FIELDDESC*>(CALLOC1(static_cast<std::uint16_t>(n + 1), sizeof(FIELDDESC)));
  std::uint16_t at = 0;
  for (std::uint16_t i = 0; i < n; ++i) {
    FIELDDESC& f = rd->fields[i];
    std::uint16_t word = FIELDWORD(RDFIELDDESCS(rd), i);
    f.offset = at;
    f.type = GENTYPE(word);
    f.width = PREC(word);
    f.family = FAMILY(f.type);
    f.textLength = static_cast<std::uint8_t>(FIELDTYPETEXT(word, f.text));
    at = static_cast<std::uint16_t>(at + f.width);
  }
  rd->fields[n].offset = at;
}

// Reads `n` bytes of the image again from offset 0; false when the file
// holds fewer.
bool RereadImage(std::int16_t handle, std::uint8_t* image, std::uint16_t n) {
  LSEEK2(handle, 0);
  return READ1(handle, image, n) == n;
}

RD* Refuse(PXCODE* code, PXCODE why) {
  *code = why;
  return nullptr;
}

}  // namespace

RD* READRD(std::int16_t handle, const char* name, PXCODE* code) {
  std::array<std::uint8_t, HDR_FIRSTREAD> first{};
  std::uint16_t got = READ1(handle, first.data(), HDR_FIRSTREAD);
  // The fixed part of the first read, seen through the header accessors.
  RD firstPart{};
  firstPart.image = first.data();
  const RD* head = &firstPart;
  if (got < HDR_FIXEDSIZE || writeFailed(head) != 0) return Refuse(code, PXERR_TABLECORRUPTED);
  if (sqlReplica(head) != 0) return Refuse(code, PXERR_TABLESQL);

  std::uint8_t version = fileVersion(head);
  std::uint16_t size = version > 3 ? imageSize(head) : headerSize(head);
  std::uint16_t n = numFields(head);
  bool index = ISINDEX(head) != 0;
  std::uint32_t slotsAt = HDR_FIELDTYPES + 2u * n;
  std::uint32_t slotBytes = index ? 4u : 4u * (n + 1u);
  if (slotsAt + slotBytes + TABLENAMESIZE > size) return Refuse(code, PXERR_TABLECORRUPTED);

  RdBuild build;
  build.rd = static_cast<RD*>(CALLOC1(1, sizeof(RD)));
  RD* rd = build.rd;
  rd->image = static_cast<std::uint8_t*>(MALLOC1(size));
  rd->namePointers = static_cast<std::uint16_t*>(CALLOC1(static_cast<std::uint16_t>(index ? 1 : n + 1), 2));
  if (size <= HDR_FIRSTREAD) {
    if (size > got) return Refuse(code, PXERR_TABLECORRUPTED);
    std::memcpy(rd->image, first.data(), size);
  } else if (!RereadImage(handle, rd->image, size)) {
    return Refuse(code, PXERR_TABLECORRUPTED);
  }
  if (!FixedPartFits(rd, size)) return Refuse(code, PXERR_TABLECORRUPTED);

  if (version > 3) {
    LSEEK2(handle, headerSize(rd));
  } else {
    setImageSize(rd, size);
  }
  rd->fileHandle = handle;
  rd->fieldTypes = rd->image + HDR_FIELDTYPES;
  PlaceFields(rd);
  if (index) {
    rd->namePointers[0] = static_cast<std::uint16_t>(slotsAt + 4);
  } else {
    if (!PlaceTableNames(rd, size)) return Refuse(code, PXERR_TABLECORRUPTED);
    if (encryption(rd) != 0) {
      STUB_AUXCRYPT(rd, rd->auxStart, n);
      setRightsLevel(rd, 0);
      setRightsMask(rd, 0);
    } else {
      setRightsLevel(rd, FULLRIGHTSLEVEL);
      setRightsMask(rd, FULLRIGHTSMASK);
    }
  }
  setRightsChecked(rd, 0);
  ZeroEngineSlots(rd, static_cast<std::uint16_t>(slotsAt), static_cast<std::uint16_t>(slotBytes));
  REALNAME(RDNAME(rd, 0), name);
  rd->indexRd = nullptr;
  rd->nextRd = nullptr;
  return build.release();
}

namespace {

// The header bytes of one write, released when the write is over or raised.
struct HeaderBuffer {
  std::uint8_t* bytes = nullptr;
  ~HeaderBuffer() { FREE1(bytes); }
};

}  // namespace

void WRITERD(RD* rd) {
  if (writeFailed(rd) != 0 || RDREADONLY(rd)) return;
  bool enciphered = encryption(rd) != 0;
  if (enciphered) STUB_AUXCRYPT(rd, rd->auxStart, numFields(rd));
  HeaderBuffer full;
  const std::uint8_t* out = rd->image;
  std::uint16_t n = imageSize(rd);
  if (fileVersion(rd) > 3 && (headerChanged(rd) & 2) != 0) {
    setHeaderChanged(rd, static_cast<std::uint8_t>(headerChanged(rd) & ~2));
    n = headerSize(rd);
    full.bytes = static_cast<std::uint8_t*>(CALLOC1(n, 1));
    std::memcpy(full.bytes, rd->image, imageSize(rd));
    out = full.bytes;
  }
  LSEEK2(rd->fileHandle, 0);
  if (WRITENC(rd->fileHandle, out, n) < n) {
    setWriteFailed(rd, 1);
    INTERNERR(HW_ERROR_CODE != 0 ? HW_ERROR_CODE : PXERR_OUTOFDISK);
  }
  if (enciphered) STUB_AUXCRYPT(rd, rd->auxStart, numFields(rd));
}

void RDFREE(RD* rd) {
  if (rd == nullptr) return;
  FREE1(rd->fields);
  FREE1(rd->namePointers);
  FREE1(rd->image);
  FREE1(rd->hostPath);
  FREE1(rd);
}
