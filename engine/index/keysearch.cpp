#include "engine/index/keysearch.h"

#include <algorithm>
#include <cstring>

#include "engine/catalogue/charorder.h"
#include "engine/tables/handles.h"
#include "engine/catalogue/rcb.h"
#include "engine/catalogue/rdquery.h"
#include "engine/tables/saveplace.h"
#include "engine/core/errors.h"
#include "engine/core/exstack.h"
#include "engine/core/hooks.h"
#include "engine/core/memory.h"
#include "engine/core/state.h"
#include "engine/index/pxindex.h"
#include "engine/index/retrieve.h"
#include "engine/index/sxindex.h"
#include "engine/records/cursor.h"
#include "engine/records/cursorsave.h"
#include "engine/storage/blockpool.h"
#include "engine/storage/rd.h"

std::int16_t BEGINCODE = 0;
const void* VALUE = nullptr;
FIELDHANDLE FIELDNO = 0;
std::int16_t SIZE = 0;
std::int16_t SRCHSAVEPOS = 0;
std::int16_t XCOMPRESULT = -1;
std::int16_t PXFOUND = 0;
std::int16_t PXREACHEDEOF = 0;

namespace {

// A forward step of a search: the next record, or null at the end. A chain
// that yields more records than the table counts would never end.
const std::uint8_t* Step(RCB* cursor) {
  const std::uint8_t* record = DPTNEXT(cursor);
  if (record != nullptr && cursor->recNum > std::int64_t{numRecords(cursor->rd)} + 1) PXERROR(PXERR_TABLECORRUPTED);
  return record;
}

void GoToStart(RCB* cursor, std::int16_t startCode) {
  if (startCode == 1) {
    DTOFIRST(cursor);
  } else if (startCode == 2) {
    (void)Step(cursor);
  }
}

// Puts the cursor on the data block the descent gave, or on the first
// record when it gave none, for the scan that follows.
void PlaceForScan(RCB* cursor, const std::uint8_t* key, std::uint16_t length) {
  std::uint16_t keySize = cursor->keySize;
  // A key shorter than the whole key is extended with zero bytes, the
  // lowest value, so that the descent lands at or before its first match.
  auto* full = static_cast<std::uint8_t*>(GETM(keySize));
  if (full != nullptr) std::memcpy(full, key, std::min(length, keySize));
  RECORDNUMBER first = 1;
  // Without the padded key, or when the descent yields block 0, the scan starts at the first
  // record: slower, but it passes over no match.
  std::uint16_t block = full != nullptr ? DESCEND(cursor, full, keySize, &first) : 0;
  if (block == 0) {
    DTOFIRST(cursor);
    return;
  }
  ENTERDATABLOCK(cursor, block);
  // The block's last record number must not exceed the table's count: first 11 with 5 records
  // gives 15. The sum is made in 64 bits so that it cannot wrap.
  if (static_cast<std::int64_t>(first) - 1 + NUMTUPS(cursor) > numRecords(cursor->rd))
    PXERROR(PXERR_PRIMARYCORRUPTED);
  // XFIND compares recNum with the lowest acceptable position, so it must hold the number the
  // descent gave before scanning begins.
  cursor->recNum = first;
}

// Where a search ends: on the record found, or on the closest one, or back
// where it started.
void FinalPlace(RCB* cursor, std::int16_t found, std::int16_t saveFlag) {
  // The search stopped one past its record, so one step back lands on the match or the closest
  // record; from the end of the table it lands on the last record.
  if (found != 0 || saveFlag == 0) {
    (void)DPTPREV(cursor);
  } else {
    SAVEPLACE(cursor, 0);
  }
}

// The sequential scans leave XCOMPRESULT at -1, so PXREACHEDEOF becomes 1 after them even on a
// match; PXFOUND has to be read first.
void SetOutcome(std::int16_t found) {
  PXFOUND = found;
  PXREACHEDEOF = XCOMPRESULT < 0 ? 1 : 0;
}

void SaveIfStopped(std::int16_t found) {
  // A closest-record search saves its place only if it stopped on a record above the value, not if
  // it ran to the end.
  if (found != 0 || (SRCHSAVEPOS == 0 && XCOMPRESULT > 0)) MCURSORSAVE();
}

// A cursor that lost its block has no place to save or to return to.
void NeedPlace(RCB* cursor) {
  if (cursor->block == nullptr) DTOFIRST(cursor);
}

std::int16_t LocateRoutine() {
  RCB* cursor = CURRRCB;
  if (cursor == nullptr) return SETPXERROR(PXERR_INVALIDTABLEHANDLE);
  // This test must come before the copy below, as it keeps SIZE within the buffer of one record.
  if (SIZE < 1 || static_cast<std::uint16_t>(SIZE) > cursor->recordSize) return SETPXERROR(PXERR_INVALIDARG);
  auto* value = static_cast<std::uint8_t*>(GETM(cursor->recordSize));
  std::memcpy(value, VALUE, static_cast<std::size_t>(SIZE));
  XCOMPRESULT = -1;
  // The plain scan tests only for equality and has no notion of a closest record, so without a
  // primary index a failed search is made to restore the cursor.
  if (ISINDEXED(CURRRD) == 0) SRCHSAVEPOS = 1;
  std::int16_t found = KEYSEARCH(cursor, value, static_cast<std::uint16_t>(SIZE), BEGINCODE, SRCHSAVEPOS);
  SetOutcome(found);
  SaveIfStopped(found);
  return found;
}

std::int16_t FieldSearch(RCB* cursor, bool* saved) {
  NeedPlace(cursor);
  SAVEPLACE(cursor, 1);
  *saved = true;
  XCOMPRESULT = -1;
  if (ISINDEXED(CURRRD) == 0) SRCHSAVEPOS = 1;
  const auto* value = static_cast<const std::uint8_t*>(VALUE);
  std::int16_t found = 0;
  if (ISINDEXED(CURRRD) != 0 && FIELDNO == 1) {
    // Field 1 leads the key, so its value serves as a partial key. XFIND is called directly
    // because the place is already saved here and FinalPlace follows below.
    found = XFIND(cursor, value, PREC(FIELDTYPE(CURRRD, 1)), BEGINCODE);
  } else if (HASSX(CURRRD, FIELDNO) && PTR_SXFINDRANGEFIELD != nullptr) {
    found = STUB_SXFINDRANGEFIELD(FIELDNO, value, PREC(FIELDTYPE(CURRRD, FIELDNO)), BEGINCODE);
  } else {
    if (CURRSXFLD != 0 && CURRSXFLD != FIELDNO) return SETPXERROR(PXERR_INVALIDARG);
    found = SEQFIELDSCAN(cursor, value, FIELDNO, BEGINCODE);
  }
  SetOutcome(found);
  FinalPlace(cursor, found, SRCHSAVEPOS);
  SaveIfStopped(found);
  return found;
}

std::int16_t FieldRoutine() {
  if (CURRRCB == nullptr) return SETPXERROR(PXERR_INVALIDTABLEHANDLE);
  if (BEGINCODE != 1 && SRCHSAVEPOS == 0) return SETPXERROR(PXERR_INVALIDARG);
  if (FIELDNO < 1 || FIELDNO > numFields(CURRRD)) return SETPXERROR(PXERR_INVALIDFIELDHANDLE);
  RCB* cursor = CURRRCB;
  // Stays false until the place is saved, so that an error raised earlier does not restore a place
  // this search never stored.
  bool saved = false;
  std::int16_t found = 0;
  CATCHPOINT local{};
  // Errors inside the search are raised, not returned. The local catch point lets the cursor be
  // put back before CHECKEX deals with the pending exception, and it is popped first so that a
  // further raise goes to the outer one.
  PUSHEX(&local);
  std::int16_t caught = EXTRY(local, [&] { found = FieldSearch(cursor, &saved); });
  POPEX();
  if (caught == 0) return found;
  // A halt has already closed the cursor.
  if (saved && SRCHSAVEPOS == 1 && ISAM_STATE == ISAM_RUNNING) SAVEPLACE(cursor, 0);
  CHECKEX();
  return 0;
}

}  // namespace

RECORDNUMBER RECNUMFORFIND(const RCB* cursor, std::int16_t startCode) {
  if (startCode == 1) return 1;
  return startCode == 0 ? cursor->recNum : cursor->recNum + 1;
}

std::int16_t XFIND(RCB* cursor, const std::uint8_t* key, std::uint16_t length, std::int16_t startCode) {
  RECORDNUMBER accept = RECNUMFORFIND(cursor, startCode);
  const RD* rd = cursor->rd;
  // The record at the cursor may settle the search without the index.
  if (const std::uint8_t* here = Step(cursor)) {
    std::int16_t order = RDICOMP(rd, here, key, length);
    if (order == 0 && length == cursor->keySize) {
      if (startCode != 1) return 0;
      XCOMPRESULT = 0;
      return 1;
    }
    if (order > 0 && cursor->recNum <= accept) {
      XCOMPRESULT = order;
      return 0;
    }
  }
  PlaceForScan(cursor, key, length);
  for (;;) {
    if (EXNOTLOWDISK() != 0) return 0;
    const std::uint8_t* record = Step(cursor);
    if (record == nullptr) {
      // The index counted the records before the scan's block wrongly.
      if (cursor->recNum != std::int64_t{numRecords(rd)} + 1) PXERROR(PXERR_PRIMARYCORRUPTED);
      return 0;
    }
    std::int16_t order = RDICOMP(rd, record, key, length);
    if (order < 0 || cursor->recNum <= accept) continue;
    XCOMPRESULT = order;
    return order == 0 ? 1 : 0;
  }
}

std::int16_t SEQKEYSCAN(RCB* cursor, const std::uint8_t* key, std::uint16_t length, std::int16_t startCode) {
  GoToStart(cursor, startCode);
  for (;;) {
    if (EXNOTLOWDISK() != 0) return 0;
    const std::uint8_t* record = Step(cursor);
    if (record == nullptr) return 0;
    if (TCOMP(record, key, static_cast<std::int16_t>(length)) == 0) return 1;
  }
}

std::int16_t SEQFIELDSCAN(RCB* cursor, const std::uint8_t* value, FIELDHANDLE field, std::int16_t startCode) {
  const RD* rd = cursor->rd;
  // Field handles count from 1 but FLDOFFSET counts from 0, so field 3 is looked up as 2.
  std::uint16_t offset = FLDOFFSET(rd, static_cast<std::uint16_t>(field - 1));
  auto width = static_cast<std::int16_t>(PREC(FIELDTYPE(rd, field)));
  GoToStart(cursor, startCode);
  for (;;) {
    CHECKEX();
    const std::uint8_t* record = Step(cursor);
    if (record == nullptr) return 0;
    if (TCOMP(record + offset, value, width) == 0) return 1;
  }
}

// No catch point is set here, so an exception raised by the search passes over FinalPlace;
// FieldRoutine guards its own search against that.
std::int16_t KEYSEARCH(RCB* cursor, const std::uint8_t* key, std::uint16_t length, std::int16_t startCode,
                       std::int16_t saveFlag) {
  NeedPlace(cursor);
  SAVEPLACE(cursor, 1);
  std::int16_t found = 0;
  if (ISINDEXED(cursor->rd) != 0 && cursor->indexRcb != nullptr) {
    found = XFIND(cursor, key, length, startCode);
  } else if (PTR_USEFULSX != nullptr && STUB_USEFULSX(static_cast<std::int16_t>(length)) != 0) {
    found = STUB_SXFIND(key, static_cast<std::int16_t>(length), startCode);
  } else {
    found = SEQKEYSCAN(cursor, key, length, startCode);
  }
  FinalPlace(cursor, found, saveFlag);
  return found;
}

std::int16_t FINDKEY(RCB* cursor, const std::uint8_t* key) { return KEYSEARCH(cursor, key, cursor->keySize, 1, 1); }

std::int16_t FINDKEYN(RCB* cursor, const std::uint8_t* key) { return KEYSEARCH(cursor, key, cursor->keySize, 1, 0); }

std::int16_t LOCATEVALUE(const void* value, std::int16_t length, std::int16_t startCode, std::int16_t saveFlag) {
  VALUE = value;
  SIZE = length;
  BEGINCODE = startCode;
  SRCHSAVEPOS = saveFlag;
  // Cleared before the frame runs, so a routine that is not run or that ends early on an error
  // reads as not found.
  PXFOUND = 0;
  (void)STUB_AREAOP(LocateRoutine);
  return PXFOUND;
}

std::int16_t FINDFIELD(const void* value, std::int16_t startCode, FIELDHANDLE field, std::int16_t saveFlag) {
  // Only the pointer is kept, so the caller's buffer must last through the search, and VALUE is
  // not to be relied on once that buffer is gone.
  VALUE = value;
  BEGINCODE = startCode;
  FIELDNO = field;
  SRCHSAVEPOS = saveFlag;
  PXFOUND = 0;
  (void)STUB_AREAOP(FieldRoutine);
  return PXFOUND;
}
