/*
 * Turns a table handle into the current-table globals in stages. The full validation tests the
 * slot, its descriptor and, for an index handle, the index bit, then hands over to
 * SETHANDLEGLOBALS, which loads the globals from the slot's entry. Unless the handle and the
 * entry's cache both name the table itself, SetIndexGlobals then finds the index cursor and tests
 * that it is current. The bit, name and copy helpers below take slots or descriptors as given, so
 * callers validate first.
 */
#include "engine/tables/handles.h"

#include <cstring>

#include "engine/catalogue/charorder.h"
#include "engine/tables/descriptor.h"
#include "engine/catalogue/rcb.h"
#include "engine/catalogue/rdquery.h"
#include "engine/core/errors.h"
#include "engine/core/memory.h"
#include "engine/core/state.h"
#include "engine/storage/rd.h"

TBUF* FHNDLLIST = nullptr;

CURRTABLE PXCURRTABLE{};

namespace {

bool SlotInRange(std::int32_t slot) { return FHNDLLIST != nullptr && slot >= 0 && slot < MAXTABLES; }

// The first cursor on the chain over a secondary index of the table on
// that field.
RCB* FindSxCursor(const RD* table, std::uint16_t field) {
  for (RCB* c = ISAMRCBCHAIN; c != nullptr; c = c->nextRcb)
    if (ISSXOF(c->rd, table) != 0 && sxFieldNumber(c->rd) == field) return c;
  return nullptr;
}

// The index globals of SETHANDLEGLOBALS when the handle names an index
// field, or another one than the entry last cached.
std::int16_t SetIndexGlobals(TBUF* entry);

}  // namespace

std::int16_t ISVALIDHANDLEFULL(TABLEHANDLE th) {
  // Handle 0 gives slot -1, which the signed type keeps negative so that SlotInRange rejects it.
  std::int32_t slot = static_cast<std::int32_t>(BASEHANDLE(th)) - 1;
  // A handle of the table itself needs no index test.
  if (!SlotInRange(slot) || FHNDLLIST[slot].rd == nullptr || (ISSXHANDLE(th) && ISVALIDSXHANDLE(th) == 0))
    return SETPXERROR(PXERR_INVALIDTABLEHANDLE);
  return SETHANDLEGLOBALS(th);
}

std::int16_t ISVALIDSXHANDLE(TABLEHANDLE th) {
  std::uint16_t field = SXFLDNUM(th);
  if (field == 0) return 1;
  std::int32_t slot = static_cast<std::int32_t>(BASEHANDLE(th)) - 1;
  if (!SlotInRange(slot) || FHNDLLIST[slot].rd == nullptr) return 0;
  // This bound must come before the bit is read: the block is sized from the field count, so a
  // larger field number could index past its end.
  if (field > numFields(FHNDLLIST[slot].rd)) return 0;
  return SXINUSE(static_cast<std::int16_t>(slot), field);
}

std::int16_t SETHANDLEGLOBALS(TABLEHANDLE th) {
  auto slot = static_cast<std::int16_t>(BASEHANDLE(th) - 1);
  TBUF* entry = HANDLEPTR(slot);
  // The globals change before the index is tested, so a failure with 96 still leaves them on this
  // handle's table.
  SETCURRENT(entry, slot, SXFLDNUM(th));
  // Nearly every call names the table itself with the table last cached:
  // nothing to look up, test or store again.
  if (CURRSXFLD == 0 && entry->cachedSxFld == 0) return 1;
  return SetIndexGlobals(entry);
}

namespace {

[[gnu::noinline]] std::int16_t SetIndexGlobals(TBUF* entry) {
  if (entry->cachedSxFld == CURRSXFLD) {
    CURRSXRCB = entry->cachedSxRcb;
  } else {
    CURRSXRCB = FindSxCursor(CURRRD, CURRSXFLD);
  }
  // A cached cursor is tested again too, since the index can go stale after it was cached. During
  // a close the failure is let through, and CURRSXRCB may then be null.
  if (CURRSXFLD != 0 && (CURRSXRCB == nullptr || !SXCURRENT(CURRSXRCB->rd, CURRRD))) {
    if (FROMCLOSE != 0) return 1;
    return SETPXERROR(PXERR_SECINDEXOUTOFDATE);
  }
  // Reached only after the test passes, so a failed lookup leaves the cache as it was. A handle on
  // the table itself resets the cached field to 0, which lets the next check take the short path.
  entry->cachedSxFld = CURRSXFLD;
  entry->cachedSxRcb = CURRSXRCB;
  return 1;
}

}  // namespace

std::uint8_t* SXALLOC(std::uint16_t fieldCount) {
  return static_cast<std::uint8_t*>(CALLOC1(static_cast<std::uint16_t>(fieldCount / 8 + 1), 1));
}

std::int16_t SXINUSE(std::int16_t slot, std::uint16_t field) {
  const std::uint8_t* bits = FHNDLLIST[slot].sxBits;
  if (bits == nullptr || field == 0) return 0;
  // Fields count from 1 and bits from 0: field 10 gives n = 9, which is bit 1 of byte 1.
  unsigned n = field - 1u;
  return (bits[n / 8] >> (n % 8)) & 1u ? 1 : 0;
}

void SETSXINUSE(std::int16_t slot, std::uint16_t field, std::int16_t on) {
  std::uint8_t* bits = FHNDLLIST[slot].sxBits;
  if (bits == nullptr || field == 0) return;
  unsigned n = field - 1u;
  auto mask = static_cast<std::uint8_t>(1u << (n % 8));
  bits[n / 8] = static_cast<std::uint8_t>(on != 0 ? bits[n / 8] | mask : bits[n / 8] & ~mask);
}

std::int16_t ANYSXINUSE(std::int16_t slot) {
  const TBUF& entry = FHNDLLIST[slot];
  if (entry.sxBits == nullptr || entry.rd == nullptr) return 0;
  // Must match the size SXALLOC gives: 8 fields take 2 bytes.
  std::uint16_t bytes = static_cast<std::uint16_t>(numFields(entry.rd) / 8 + 1);
  for (std::uint16_t i = 0; i < bytes; ++i)
    if (entry.sxBits[i] != 0) return 1;
  return 0;
}

RCB* SXRCBOFHANDLE(std::int16_t slot) {
  const TBUF& entry = FHNDLLIST[slot];
  if (entry.indexId == 0) return nullptr;
  return FindSxCursor(entry.rd, entry.indexId);
}

std::uint16_t NUMFLD(const RD* rd, const char* name) {
  std::uint16_t n = numFields(rd);
  for (std::uint16_t i = 1; i <= n; ++i)
    if (CAPEQUAL(FIELDNAME(rd, i), name) != 0) return i;
  SETPXERROR(PXERR_INVALIDFIELDNAME);
  return 0;
}

std::int16_t CKRANGEVAL(std::uint32_t value, std::uint32_t lower, std::uint32_t upper) {
  if (value < lower || value > upper) return SETPXERROR(PXERR_OUTOFRANGE);
  return 1;
}

std::int16_t BUFCOPY(char* dst, const char* src, std::int16_t size) {
  std::size_t length = std::strlen(src);
  // The size is tested for zero or less first, because a negative one would become huge in the
  // cast. "abc" needs a size of 4.
  if (size <= 0 || length >= static_cast<std::size_t>(size)) return SETPXERROR(PXERR_BUFTOOSMALL);
  std::memcpy(dst, src, length + 1);
  return 1;
}

std::int16_t CURRRDEMPTY() {
  if (numRecords(CURRRD) != 0) return 0;
  SETPXERROR(PXERR_TABLEEMPTY);
  return 1;
}

void NUMTOASCIIFLD(std::int32_t number, char* dst, std::int16_t width) {
  // Written from the last digit backwards; the caller guarantees the
  // number fits.
  auto u = static_cast<std::uint32_t>(number < 0 ? 0 : number);
  // 42 at width 4 stores 2, 4, 0, 0 from the right, giving "0042"; dst needs width + 1 bytes. A
  // negative number comes out as all zeros.
  for (std::int16_t i = width; i > 0; --i) {
    dst[i - 1] = static_cast<char>('0' + u % 10);
    u /= 10;
  }
  dst[width < 0 ? 0 : width] = '\0';
}

std::int16_t HANDLEHOLDSRD(const RD* rd) {
  if (FHNDLLIST == nullptr) return 0;
  for (std::int16_t s = 0; s < MAXTABLES; ++s)
    if (FHNDLLIST[s].rd == rd) return 1;
  return 0;
}
