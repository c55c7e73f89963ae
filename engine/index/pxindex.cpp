// Index entries, their encodings, and the checked steps of a walk down the
// tree.
#include "engine/index/pxindex.h"

#include <cstring>

#include "engine/catalogue/rcb.h"
#include "engine/catalogue/rdquery.h"
#include "engine/core/errors.h"
#include "engine/records/encoding.h"
#include "engine/storage/blockpool.h"
#include "engine/storage/rd.h"

namespace {

// The cast back to unsigned lets block numbers and count halves above 32767 come through
// unchanged; the bytes 0x80 0x05 give 5.
std::uint16_t Word(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(SHDECODE(std::span<const std::uint8_t, 2>(at, 2)));
}

void PutWord(std::uint8_t* at, std::uint16_t value) {
  SHENCODE(std::span<std::uint8_t, 2>(at, 2), static_cast<std::int16_t>(value));
}

[[noreturn]] void Corrupt() { PXERROR(PXERR_PRIMARYCORRUPTED); }

// The index describes the table's key: the same key fields, in order, and
// entries wide enough for the key and the two numbers behind it.
bool FitsTable(const RD* table, const RD* index, std::uint16_t keySize) {
  std::uint16_t keys = numKeyFields(table);
  if (numFields(index) != keys) return false;
  // Two bytes per key field are compared, so a field that differs in either byte refuses the
  // index.
  if (std::memcmp(index->fieldTypes, table->fieldTypes, 2u * keys) != 0) return false;
  // With a key of 10 bytes an entry needs at least 14 bytes for a two-byte count and 16 for a
  // four-byte one.
  return recordSize(index) >= keySize + 2u + COUNTWIDTH(index);
}

// Every level of the tree has a block of its own.
bool LevelsFit(const RD* index) {
  std::uint16_t blocks = fileBlocks(index);
  std::uint8_t levels = indexLevels(index);
  if (levels > blocks) return false;
  // An index with no levels is empty, so its root number is not looked at.
  return levels == 0 || (rootBlock(index) >= 1 && rootBlock(index) <= blocks);
}

}  // namespace

std::uint16_t COUNTWIDTH(const RD* index) { return fileVersion(index) < 2 ? 2 : 4; }

std::uint16_t EXTRBNUM(const RCB* indexCursor, const std::uint8_t* entry) {
  if (entry == nullptr) return 0;
  return Word(entry + indexCursor->keySize);
}

std::int32_t EXTRNTUPS(const RCB* indexCursor, const std::uint8_t* entry) {
  return RECNODECODE(indexCursor, entry + indexCursor->keySize + 2);
}

void RECNOENCODE(const RCB* indexCursor, std::uint8_t* place, std::int32_t count) {
  auto u = static_cast<std::uint32_t>(count);
  PutWord(place, static_cast<std::uint16_t>(u));
  // Writing the high word in the two-byte layout would run past the count's own bytes.
  if (COUNTWIDTH(indexCursor->rd) == 4) PutWord(place + 2, static_cast<std::uint16_t>(u >> 16));
}

std::int32_t RECNODECODE(const RCB* indexCursor, const std::uint8_t* place) {
  std::uint32_t u = Word(place);
  // Both halves are joined unsigned, low word first: 1 and then 1 make 65537.
  if (COUNTWIDTH(indexCursor->rd) == 4) u |= static_cast<std::uint32_t>(Word(place + 2)) << 16;
  return static_cast<std::int32_t>(u);
}

RCB* INDEXCURSOR(const RCB* tableCursor) {
  RCB* indexCursor = tableCursor->indexRcb;
  const RD* table = tableCursor->rd;
  // The null test comes first because the checks below read through both pointers.
  if (indexCursor == nullptr || table->indexRd == nullptr) Corrupt();
  const RD* index = indexCursor->rd;
  if (!FitsTable(table, index, tableCursor->keySize) || !LevelsFit(index)) Corrupt();
  return indexCursor;
}

void ENTERINDEXBLOCK(RCB* indexCursor, INDEXPATH* path, std::uint16_t block) {
  if (block < 1 || block > fileBlocks(indexCursor->rd) || path->depth >= path->blocks.size()) Corrupt();
  // A repeated block means the tree loops back on itself, and following it would add the same
  // counts twice.
  for (std::uint16_t i = 0; i < path->depth; ++i)
    if (path->blocks[i] == block) Corrupt();
  path->blocks[path->depth++] = block;
  GETBLK1(indexCursor, block);
}

void ENTERDATABLOCK(RCB* tableCursor, std::uint16_t block) {
  const RD* rd = tableCursor->rd;
  if (block < 1 || block > fileBlocks(rd)) Corrupt();
  GETBLK1(tableCursor, block);
  // The block was reached by number, so its place in the chain is known only at an end. A chain of
  // one block takes the first branch, where 1 is also its last position. The 0 means unknown,
  // which the cursor movers accept until a walk meets an end.
  if (block == firstBlock(rd)) {
    tableCursor->chainPos = 1;
  } else if (block == lastBlock(rd)) {
    tableCursor->chainPos = usedBlocks(rd);
  } else {
    tableCursor->chainPos = 0;
  }
}
