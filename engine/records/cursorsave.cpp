#include "engine/records/cursorsave.h"

#include <cstring>

#include "engine/core/upcalls.h"
#include "engine/tables/handles.h"
#include "engine/catalogue/rcb.h"
#include "engine/catalogue/rdquery.h"
#include "engine/core/errors.h"
#include "engine/core/memory.h"
#include "engine/records/cursor.h"
#include "engine/storage/rd.h"

namespace {

RCB* EffectiveCursor() { return CURRSXFLD != 0 ? CURRSXRCB : CURRRCB; }

// Without the index's key search: the first record, in chain order, whose
// key is not below the saved one; 1 when its key equals it. Chain order is
// key order, so this is where the search would put the cursor.
std::int16_t FindKeyInChain(RCB* cursor) {
  DTOFIRST(cursor);
  for (;;) {
    const std::uint8_t* record = CURRTPTR(cursor);
    if (record == nullptr) return 0;
    std::int16_t order = RDICOMP(cursor->rd, record, cursor->savedKey, cursor->keySize);
    if (order >= 0) return order == 0 ? 1 : 0;
    DPTNEXT(cursor);
  }
}

}  // namespace

void CURSORSAVE() {
  if (RCB* cursor = EffectiveCursor()) SXCURSORSAVE(cursor);
}

void SXCURSORINIT(RCB* cursor) {
  cursor->savedKey = static_cast<std::uint8_t*>(MALLOC1(cursor->recordSize));
  std::memset(cursor->savedKey, 0, cursor->recordSize);
  SXCURSORSAVE(cursor);
}

void SXCURSORSAVE(RCB* cursor) {
  if (cursor->keySize == 0) return;
  if (cursor->savedKey == nullptr) {
    // A secondary index that is not maintained is never searched again.
    if (cursor == CURRSXRCB && fileType(cursor->rd) != FILE_SXMAINTAINED) return;
    SXCURSORINIT(cursor);
    return;
  }
  if (numRecords(cursor->rd) != 0) {
    if (const std::uint8_t* record = CURRTPTR(cursor)) std::memcpy(cursor->savedKey, record, cursor->keySize);
  }
  cursor->savedStamp = sxTableVersion(cursor->rd);
}

void SXCURSOREXIT(RCB* cursor) { FREE1ANDNULL(&cursor->savedKey); }

std::int16_t SXCURSORRESTORE(RCB* cursor) {
  if (cursor->savedKey == nullptr) return 1;
  if (UPCALL_SXCURSORRESTORE != nullptr) return UPCALL_SXCURSORRESTORE(cursor);
  return FindKeyInChain(cursor);
}

std::int16_t CURSORRESTORE() {
  RCB* cursor = EffectiveCursor();
  if (cursor == nullptr || SXCURSORRESTORE(cursor) != 0) return 1;
  SXCURSORSAVE(cursor);
  return SETPXERROR(PXERR_RECDELETED);
}

void MCURSORSAVE() {
  if (UPCALL_ADJSXRCB != nullptr) UPCALL_ADJSXRCB();
  CURSORSAVE();
}
