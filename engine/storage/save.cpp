// Saving a table with its index files (RSAVE, RSAVENOCLOSE) and the change
// counter that every save of changed blocks advances (SETCVERSION).
#include "engine/catalogue/chains.h"
#include "engine/catalogue/rdquery.h"
#include "engine/core/state.h"
#include "engine/storage/blockpool.h"
#include "engine/storage/rd.h"

namespace {

// Writes the file's changed blocks, taking the groups once round from the
// clock hand.
void PutFileBlocks(RD* rd) {
  if (BSIZE == nullptr) return;
  std::int16_t s = SLOTX;
  std::int32_t visited = 0;
  do {
    std::int16_t size = BSIZE[s];
    if (BRD[s] == rd) PUTBLOCK(s);
    visited += size;
    s = static_cast<std::int16_t>(s + size);
    if (s >= NUMSLOTS) s = STARTSLOT;
  } while (s != SLOTX && visited < NUMSLOTS);
}

void SaveFile(RD* rd, bool close) {
  // A header read with its change marks set (a program stopped before its
  // save) asks for a write; a read-only file gets none.
  if (!RDREADONLY(rd) && (dataChanged(rd) != 0 || headerChanged(rd) != 0)) {
    if (dataChanged(rd) != 0) {
      PutFileBlocks(rd);
      SETCVERSION(rd, static_cast<std::uint16_t>((changeCount(rd) + 1u) % 255u));
      setUpdateSequence(rd, updateSequence(rd) + 1);
    }
    // Cleared before the write, so that the header on disk says clean.
    setHeaderChanged(rd, 0);
    setDataChanged(rd, 0);
    OPENFILE(rd);
    WRITERD(rd);
  }
  if (close) CLOSEFILE(rd);
}

void SaveTable(RD* rd, bool close) {
  SaveFile(rd, close);
  if (ISINDEXED(rd) != 0 && rd->indexRd != nullptr) SaveFile(rd->indexRd, close);
  for (RD* sx = ISAMRDCHAIN; sx != nullptr; sx = sx->nextRd) {
    if (sx == rd || ISSXOF(sx, rd) == 0) continue;
    SaveFile(sx, close);
    if (sx->indexRd != nullptr) SaveFile(sx->indexRd, close);
  }
}

// The version stamp goes into tableVersion of a primary index, and into
// its own byte of a maintained secondary index.
using STAMPSETTER = void (*)(RD*, std::uint8_t);

void StampIndex(RD* index, STAMPSETTER set, std::uint16_t value) {
  set(index, static_cast<std::uint8_t>(XIVERSION(value)));
  setHeaderChanged(index, 1);
}

}  // namespace

void RSAVE(RD* rd) { SaveTable(rd, true); }
void RSAVENOCLOSE(RD* rd) { SaveTable(rd, false); }

void SETCVERSION(RD* rd, std::uint16_t value) {
  setChangeCount(rd, static_cast<std::uint8_t>(value));
  setHeaderChanged(rd, 1);
  if (ISINDEXED(rd) != 0 && rd->indexRd != nullptr) StampIndex(rd->indexRd, setTableVersion, value);
  for (RD* sx = ISAMRDCHAIN; sx != nullptr; sx = sx->nextRd) {
    if (fileType(sx) == FILE_SXMAINTAINED && sx != rd && ISSXOF(sx, rd) != 0) StampIndex(sx, setSxTableVersion, value);
  }
}
