#include "engine/index/sxindex.h"

#include <array>
#include <cstring>

#include "engine/catalogue/chains.h"
#include "engine/tables/descriptor.h"
#include "engine/tables/handles.h"
#include "engine/catalogue/names.h"
#include "engine/catalogue/rcb.h"
#include "engine/catalogue/rdquery.h"
#include "engine/core/errors.h"
#include "engine/core/hooks.h"
#include "engine/core/memory.h"
#include "engine/core/state.h"
#include "engine/index/keysearch.h"
#include "engine/records/cursor.h"
#include "engine/storage/rd.h"

namespace {

// The hooks: no secondary index is ever chosen to serve a key search, and
// a field search on an indexed field scans the table.
std::int16_t UsefulSx(std::int16_t) { return 0; }

std::int16_t SxFind(const void* key, std::int16_t keyLen, std::int16_t startCode) {
  return SEQKEYSCAN(CURRRCB, static_cast<const std::uint8_t*>(key), static_cast<std::uint16_t>(keyLen), startCode);
}

std::int16_t SxFindRangeField(FIELDHANDLE field, const void* value, std::int16_t, std::int16_t startCode) {
  return SEQFIELDSCAN(CURRRCB, static_cast<const std::uint8_t*>(value), field, startCode);
}

// The file's records must carry the table's key behind the field's value,
// as the cursors in step with each other read them.
bool LaidOutFor(const RD* sx, const RD* table, FIELDHANDLE field) {
  if (ISSXOF(sx, table) == 0 || sxFieldNumber(sx) != field || sx->indexRd == nullptr) return false;
  std::uint16_t tableKey = KEYSIZE(table);
  std::uint16_t sxKey = KEYSIZE(sx);
  if (fileType(sx) == FILE_SXMAINTAINED) return sxKey == PREC(FIELDTYPE(table, field)) + tableKey;
  return sxKey >= tableKey;
}

bool HasCursor(const RD* rd) {
  for (const RCB* c = ISAMRCBCHAIN; c != nullptr; c = c->nextRcb)
    if (c->rd == rd) return true;
  return false;
}

// The index file found or loaded, or null with the open's error code set.
RD* FindSx(const RD* table, FIELDHANDLE field) {
  std::array<char, NAMEBUFSIZE> name{};
  MAKESXNAME(name.data(), table, field);
  RD* sx = RFIND(name.data());
  if (sx == nullptr) {
    if (REGFINDCODE == PXERR_TABLENOTFOUND) {
      SETPXERROR(PXERR_SECINDEXNOTFOUND);
    } else {
      SETPXERROR(REGFINDCODE == PXERR_TABLECORRUPTED ? PXERR_SECINDEXCORRUPTED : PXERR_SECINDEXOUTOFDATE);
    }
    return nullptr;
  }
  PXCODE why = 0;
  if (!LaidOutFor(sx, table, field)) {
    why = PXERR_SECINDEXCORRUPTED;
  } else if (!SXCURRENT(sx, table)) {
    why = PXERR_SECINDEXOUTOFDATE;
  }
  if (why == 0) return sx;
  // Nothing keeps an unusable file loaded, unless a cursor runs over it:
  // forgetting would drop that cursor's blocks.
  if (!HasCursor(sx)) RFORGET(sx);
  SETPXERROR(why);
  return nullptr;
}

// A cursor on the index that the table's cursor already has, or a new one
// before its first record, kept with the table's cursor so that it closes
// with it.
RCB* SxCursor(RCB* tableCursor, RD* sx) {
  for (RCB* c = tableCursor->sxRcb; c != nullptr; c = c->sxRcb)
    if (c->rd == sx) return c;
  RCB* cursor = ROPEN(sx);
  cursor->sxRcb = tableCursor->sxRcb;
  tableCursor->sxRcb = cursor;
  DTOFIRST(cursor);
  if (fileType(sx) == FILE_SXMAINTAINED && tableCursor->keyBuf == nullptr)
    tableCursor->keyBuf = static_cast<std::uint8_t*>(MALLOC1(static_cast<std::uint16_t>(tableCursor->keySize + 255)));
  return cursor;
}

}  // namespace

bool HASSX(const RD* table, FIELDHANDLE field) {
  for (const RD* rd = ISAMRDCHAIN; rd != nullptr; rd = rd->nextRd)
    if (ISSXOF(rd, table) != 0 && sxFieldNumber(rd) == field) return true;
  return false;
}

void MAKESXTUP(std::uint8_t* dst, const RD* table, FIELDHANDLE field, const std::uint8_t* record) {
  std::uint16_t width = PREC(FIELDTYPE(table, field));
  std::memcpy(dst, NTHFIELD(const_cast<std::uint8_t*>(record), table, field), width);
  std::memcpy(dst + width, record, KEYSIZE(table));
}

void STUB_INIT_SX() {
  PTR_SXFIND = SxFind;
  PTR_SXFINDRANGEFIELD = SxFindRangeField;
  PTR_USEFULSX = UsefulSx;
}

PXCODE INTPXOPENINDEX(TABLEHANDLE th, const char* fieldName, TABLEHANDLE* sxHandle) {
  STUB_INIT_SX();
  // The state is tested without the light check, which would clear the
  // codes the open has gathered so far.
  if (ISAM_STATE != ISAM_RUNNING)
    return SETPXERROR(ISAM_STATE == ISAM_HALTED ? PXERR_PREVIOUSFATAL : PXERR_NOTINITIALIZED);
  if (!ISVALIDHANDLE(th)) return PX_ERROR_CODE;
  FIELDHANDLE field = NUMFLD(CURRRD, fieldName);
  if (field < 1) return PX_ERROR_CODE;
  RD* sx = FindSx(CURRRD, field);
  if (sx == nullptr) return PX_ERROR_CODE;
  (void)SxCursor(CURRRCB, sx);
  TABLEHANDLE handle = SXHANDLE(th, field);
  SETSXINUSE(CURRBHNDL, field, 1);
  if (!SETHANDLEGLOBALS(handle)) {
    SETSXINUSE(static_cast<std::int16_t>(BASEHANDLE(th) - 1), field, 0);
    return PX_ERROR_CODE;
  }
  *sxHandle = handle;
  return PX_ERROR_CODE;
}
