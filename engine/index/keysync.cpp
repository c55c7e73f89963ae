#include "engine/index/keysync.h"

#include <cstring>

#include "engine/core/upcalls.h"
#include "engine/tables/handles.h"
#include "engine/catalogue/rcb.h"
#include "engine/core/errors.h"
#include "engine/core/memory.h"
#include "engine/index/keysearch.h"
#include "engine/index/sxindex.h"
#include "engine/records/cursor.h"
#include "engine/records/cursorsave.h"
#include "engine/storage/rd.h"

namespace {

// The current secondary-index cursor when it is one the engine keeps in
// step with its table.
RCB* MaintainedSx() {
  if (CURRSXFLD == 0 || CURRSXRCB == nullptr) return nullptr;
  return fileType(CURRSXRCB->rd) == FILE_SXMAINTAINED ? CURRSXRCB : nullptr;
}

// Puts the table cursor on the record whose key ends the index record (the
// table key is the last part of the index's key): 1 when the table has
// it, else 0 with the cursor on the closest record.
std::int16_t ToTableRecord(const RCB* sx, const std::uint8_t* record) {
  RCB* table = CURRRCB;
  auto* key = static_cast<std::uint8_t*>(GETM(static_cast<std::uint16_t>(table->keySize + 1)));
  std::memcpy(key, record + (sx->keySize - table->keySize), table->keySize);
  return FINDKEYN(table, key);
}

}  // namespace

std::int16_t RESTOREBYKEY(RCB* cursor) { return FINDKEYN(cursor, cursor->savedKey); }

void ADJSXRCB() {
  RCB* sx = MaintainedSx();
  if (sx == nullptr) return;
  const std::uint8_t* record = CURRTPTR(CURRRCB);
  if (record == nullptr) return;
  std::uint8_t* entry = CURRRCB->keyBuf;
  if (entry == nullptr) entry = static_cast<std::uint8_t*>(GETM(static_cast<std::uint16_t>(sx->keySize + 1)));
  MAKESXTUP(entry, CURRRD, CURRSXFLD, record);
  (void)FINDKEYN(sx, entry);
}

void ADJRCB() {
  RCB* sx = MaintainedSx();
  if (sx == nullptr) return;
  const std::uint8_t* record = CURRTPTR(sx);
  if (record == nullptr) {
    CURRRCB->recNum = 1;
    return;
  }
  (void)ToTableRecord(sx, record);
}

void SXSYNCRCB() {
  RCB* sx = CURRSXRCB;
  const std::uint8_t* record = CURRTPTR(sx);
  // Without a table key (an unkeyed table) the index record names no
  // record either: any would do for the search, and a wrong one be copied.
  if (record == nullptr || CURRRCB->keySize == 0 || sx->keySize < CURRRCB->keySize ||
      ToTableRecord(sx, record) == 0)
    PXERROR(PXERR_SECINDEXCORRUPTED);
}

std::int16_t KEYSYNCTBL(TBUF* entry) {
  entry->rcb->lostBlock = 0;
  RCB* cursor = CURRSXFLD != 0 && CURRSXRCB != nullptr ? CURRSXRCB : entry->rcb;
  cursor->lostBlock = 0;
  DTOFIRST(cursor);
  std::int16_t result = SXCURSORRESTORE(cursor) != 0 ? 0 : 3;
  ADJRCB();
  if (result == 3) MCURSORSAVE();
  return result;
}

std::int16_t NOTDELETED(std::int16_t syncResult) {
  if (syncResult == 3 || numRecords(CURRRD) == 0) return SETPXERROR(PXERR_RECDELETED);
  return 1;
}

std::int16_t AREASYNC() {
  if (CURRRCB != nullptr && CURRRCB->lostBlock != 0) return NOTDELETED(KEYSYNCTBL(CURRTBUF)) != 0 ? 0 : 1;
  // The current cursor is in sync; once every cursor is, the frame may
  // stop asking. Every open cursor is on the chain.
  for (const RCB* c = ISAMRCBCHAIN; c != nullptr; c = c->nextRcb)
    if (c->lostBlock != 0) return 0;
  MARKCURSORSINSYNC();
  return 0;
}
