#include "engine/records/recops.h"

#include <cstring>

#include "engine/core/upcalls.h"
#include "engine/tables/handles.h"
#include "engine/catalogue/rcb.h"
#include "engine/core/errors.h"
#include "engine/core/frame.h"
#include "engine/core/hooks.h"
#include "engine/records/cursor.h"
#include "engine/records/cursorsave.h"
#include "engine/storage/rd.h"

RECORDNUMBER GOTORECNUM = 0;
std::uint8_t* GETRECDEST = nullptr;

namespace {

// The internal error of a record copy that finds no record at the place.
constexpr PXCODE NORECORDATPLACE = 236;

// An index handle moves the index's cursor; the table handle its own.
RCB* MovedCursor() { return CURRSXFLD != 0 && CURRSXRCB != nullptr ? CURRSXRCB : CURRRCB; }

std::int16_t Succeeded() { return PX_ERROR_CODE == 0 ? 1 : 0; }

// A move that the record count allows must end on a record: a chain that
// holds fewer records than the header counts is a corrupted table, found
// here rather than by the record copy that would come next.
void MustHaveRecord(const std::uint8_t* record) {
  if (record == nullptr) PXERROR(PXERR_TABLECORRUPTED);
}
void MustStandOnRecord(const RCB* cursor) {
  if (ATTABLEEND(cursor)) PXERROR(PXERR_TABLECORRUPTED);
}
// Where the count ends the table the chain must end too: a chain that
// holds more records than the header counts would otherwise lose its last
// records without a word. The cursor is put back before the refusal.
void MustBeOnLastRecord(RCB* cursor) {
  const std::uint8_t* record = PTNEXT(cursor);
  bool more = record != nullptr && ATTABLEEND(cursor) == 0;
  if (record != nullptr) PTPREV(cursor);
  if (record == nullptr || more) PXERROR(PXERR_TABLECORRUPTED);
}

// The one body of the public record movers.
PXCODE MoveBy(TABLEHANDLE th, AREAROUTINE routine) {
  if (INITPXIF(0) && ISVALIDHANDLE(th)) (void)STUB_AREAOP(routine);
  return EXITPXIF();
}

}  // namespace

void HXDPT(RCB* cursor, RECORDNUMBER n) {
  if (fileType(cursor->rd) != FILE_UNKEYED && UPCALL_XDPT != nullptr) {
    UPCALL_XDPT(cursor, n);
    return;
  }
  DPT(cursor, n);
}

std::int16_t FIRSTREC() {
  if (CURRRDEMPTY()) return 0;
  RCB* cursor = MovedCursor();
  DTOFIRST(cursor);
  MustStandOnRecord(cursor);
  CURSORSAVE();
  return Succeeded();
}

std::int16_t LASTREC() {
  if (CURRRDEMPTY()) return 0;
  RCB* cursor = MovedCursor();
  DTOLAST(cursor);
  MustHaveRecord(DPTPREV(cursor));
  CURSORSAVE();
  return Succeeded();
}

std::int16_t NEXTREC() {
  if (CURRRDEMPTY()) return 0;
  RCB* cursor = MovedCursor();
  if (cursor->recNum == numRecords(cursor->rd)) {
    MustBeOnLastRecord(cursor);
    return SETPXERROR(PXERR_ENDOFTABLE);
  }
  if (cursor->block != nullptr && cursor->currRec >= cursor->firstRec && cursor->currRec < cursor->lastRec) {
    // The next record lies in the same block: a pointer step, and the place
    // stays on a record, so the checks of the general step cannot fail.
    cursor->currRec += cursor->recordSize;
    ++cursor->recNum;
  } else {
    MustHaveRecord(DPTNEXT(cursor));
    MustStandOnRecord(cursor);
  }
  CURSORSAVE();
  return Succeeded();
}

std::int16_t PREVREC() {
  if (CURRRDEMPTY()) return 0;
  RCB* cursor = MovedCursor();
  if (cursor->recNum == 1) return SETPXERROR(PXERR_STARTOFTABLE);
  MustHaveRecord(DPTPREV(cursor));
  CURSORSAVE();
  return Succeeded();
}

std::int16_t GOTOREC() {
  if (CURRRDEMPTY()) return 0;
  RCB* cursor = MovedCursor();
  if (GOTORECNUM < 1 || GOTORECNUM > numRecords(cursor->rd)) return SETPXERROR(PXERR_OUTOFRANGE);
  HXDPT(cursor, GOTORECNUM);
  MustStandOnRecord(cursor);
  CURSORSAVE();
  return Succeeded();
}

std::int16_t GETREC() {
  if (CURRRDEMPTY()) return 0;
  // The movers moved the index cursor; the record is the one it is on.
  if (CURRSXFLD != 0 && CURRSXRCB != nullptr && UPCALL_SXSYNCRCB != nullptr) UPCALL_SXSYNCRCB();
  const std::uint8_t* record = CURRTPTR(CURRRCB);
  if (record == nullptr) INTERNERR(NORECORDATPLACE);
  std::memcpy(GETRECDEST, record, CURRRCB->recordSize);
  return 1;
}

extern "C" {

PXCODE PXRECFIRST(TABLEHANDLE th) { return MoveBy(th, FIRSTREC); }
PXCODE PXRECLAST(TABLEHANDLE th) { return MoveBy(th, LASTREC); }
PXCODE PXRECNEXT(TABLEHANDLE th) { return MoveBy(th, NEXTREC); }
PXCODE PXRECPREV(TABLEHANDLE th) { return MoveBy(th, PREVREC); }
PXCODE PXRECGOTO(TABLEHANDLE th, RECORDNUMBER n) {
  GOTORECNUM = n;
  return MoveBy(th, GOTOREC);
}

}  // extern "C"
