// Existence, name, counts, field handles, names, type texts and type codes
// of tables.
#include "engine/tablecalls/tblinfo.h"

#include <array>
#include <cstring>
#include <string>

#include "engine/catalogue/chains.h"
#include "engine/tables/descriptor.h"
#include "engine/tables/handles.h"
#include "engine/catalogue/names.h"
#include "engine/catalogue/rcb.h"
#include "engine/catalogue/rdquery.h"
#include "engine/core/errors.h"
#include "engine/core/frame.h"
#include "engine/core/hooks.h"
#include "engine/core/state.h"
#include "engine/storage/rd.h"

namespace {

void EmptyBuffer(char* buf, PXINT16 bufSize) {
  if (buf != nullptr && bufSize > 0) buf[0] = '\0';
}

template <typename T>
void Zero(T* out) {
  if (out != nullptr) *out = 0;
}

// The light check of the calls that read a handle's descriptor: state,
// then the handle. An output pointer that is missing is a bad argument.
[[gnu::always_inline]] inline bool ValidTable(TABLEHANDLE th, const void* out) {
  if (!ISVALPXSTATE()) return false;
  if (out == nullptr) return SETPXERROR(PXERR_INVALIDARG) != 0;
  return ISVALIDHANDLE(th) != 0;
}

[[gnu::always_inline]] inline bool ValidField(TABLEHANDLE th, FIELDHANDLE fh, const void* out) {
  return ValidTable(th, out) && ISVALIDFLDHNDL(fh) != 0;
}

std::int16_t DUMMY() { return 1; }

}  // namespace

std::int16_t ISVALIDFLDHNDL(FIELDHANDLE fh) {
  // Field handle 0 wraps round past every field count: one test.
  if (fh - 1u < numFields(CURRRD)) return 1;
  return SETPXERROR(PXERR_INVALIDFIELDHANDLE);
}

extern "C" PXCODE PXTBLEXIST(const char* name, PXINT16* exists) {
  return FULLFRAME(0, [&] {
    if (name == nullptr || exists == nullptr) {
      SETPXERROR(name == nullptr ? PXERR_INVALIDTABLENAME : PXERR_INVALIDARG);
      return;
    }
    // Only the table's own extension may be given; any other stays and
    // makes the name invalid.
    std::string copy(name);
    copy.resize(copy.size() + NAMEBUFSIZE, '\0');
    if (ISEXTEQUAL(copy.data(), DBE)) ZAPEXT(copy.data());
    std::array<char, NAMEBUFSIZE> full{};
    if (!VALTBLNAME(copy.data(), full.data())) return;
    if (INRDCHAIN(full.data()) != nullptr) {
      *exists = 1;
      return;
    }
    RD* rd = STUB_REGFINDREL(full.data(), 2);
    if (rd != nullptr) {
      STUB_DEREGREL(rd);
      // Loaded only to answer: a save would write a header that records
      // unsaved changes back with a new change count, and an existence
      // query never writes.
      RFORGETNOSAVE(rd);
      *exists = 1;
      return;
    }
    // A table that will not load is reported as missing, not as an error;
    // only a locked one exists.
    *exists = REGFINDCODE == PXERR_TABLELOCKED ? 1 : 0;
    PX_ERROR_CODE = 0;
  });
}

extern "C" PXCODE PXTBLNAME(TABLEHANDLE th, PXINT16 bufSize, char* buf) {
  EmptyBuffer(buf, bufSize);
  if (!ValidTable(th, buf)) return PX_ERROR_CODE;
  // The size test is made on the name with its extension.
  if (BUFCOPY(buf, CURRTBUF->fullName, bufSize)) ZAPEXT(buf);
  return PX_ERROR_CODE;
}

extern "C" PXCODE PXRECNUM(TABLEHANDLE th, RECORDNUMBER* n) {
  Zero(n);
  return FULLFRAME(0, [&] {
    if (n == nullptr) {
      SETPXERROR(PXERR_INVALIDARG);
      return;
    }
    if (!ISVALIDHANDLE(th) || CURRRDEMPTY()) return;
    STUB_AREAOP(DUMMY);
    const RCB* effective = CURRSXFLD != 0 ? CURRSXRCB : CURRRCB;
    if (effective != nullptr) *n = effective->recNum;
  });
}

extern "C" PXCODE PXTBLNRECS(TABLEHANDLE th, RECORDNUMBER* n) {
  Zero(n);
  if (ValidTable(th, n)) *n = numRecords(CURRRD);
  return PX_ERROR_CODE;
}

extern "C" PXCODE PXRECNFLDS(TABLEHANDLE th, PXINT16* n) {
  Zero(n);
  if (ValidTable(th, n)) *n = static_cast<PXINT16>(numFields(CURRRD));
  return PX_ERROR_CODE;
}

extern "C" PXCODE PXKEYNFLDS(TABLEHANDLE th, PXINT16* n) {
  Zero(n);
  if (ValidTable(th, n)) *n = static_cast<PXINT16>(numKeyFields(CURRRD));
  return PX_ERROR_CODE;
}

extern "C" PXCODE PXFLDHANDLE(TABLEHANDLE th, const char* name, FIELDHANDLE* fh) {
  Zero(fh);
  if (!ValidTable(th, fh)) return PX_ERROR_CODE;
  if (name == nullptr) {
    SETPXERROR(PXERR_INVALIDFIELDNAME);
    return PX_ERROR_CODE;
  }
  *fh = NUMFLD(CURRRD, name);
  return PX_ERROR_CODE;
}

extern "C" PXCODE PXFLDTYPE(TABLEHANDLE th, FIELDHANDLE fh, PXINT16 bufSize, char* buf) {
  EmptyBuffer(buf, bufSize);
  if (!ValidField(th, fh, buf)) return PX_ERROR_CODE;
  FIELDDESC spare;
  const FIELDDESC* field = FIELDENTRY(CURRRD, fh, &spare);
  // The copy's rule (117 when the NUL finds no room, the buffer left
  // empty) on the text made at load. Exactly its bytes and the NUL are
  // written: one store for the letters and for most alpha texts.
  std::size_t length = field->textLength;
  if (bufSize <= 0 || length >= static_cast<std::size_t>(bufSize)) {
    SETPXERROR(PXERR_BUFTOOSMALL);
    return PX_ERROR_CODE;
  }
  switch (length + 1) {
    case 1: buf[0] = '\0'; break;
    case 2: std::memcpy(buf, field->text, 2); break;
    case 3: std::memcpy(buf, field->text, 3); break;
    case 4: std::memcpy(buf, field->text, 4); break;
    default: std::memcpy(buf, field->text, 5); break;  // "A100" to "A255"
  }
  return PX_ERROR_CODE;
}

extern "C" PXCODE PXFLDCODE(TABLEHANDLE th, FIELDHANDLE fh, PXINT16* code, PXINT16* width) {
  Zero(code);
  Zero(width);
  if (!ValidField(th, fh, code != nullptr && width != nullptr ? code : nullptr)) return PX_ERROR_CODE;
  FIELDDESC spare;
  const FIELDDESC* field = FIELDENTRY(CURRRD, fh, &spare);
  *code = field->type;
  *width = field->width;
  return PX_ERROR_CODE;
}

extern "C" PXCODE PXFLDNAME(TABLEHANDLE th, FIELDHANDLE fh, PXINT16 bufSize, char* buf) {
  EmptyBuffer(buf, bufSize);
  if (ValidField(th, fh, buf)) BUFCOPY(buf, FIELDNAME(CURRRD, fh), bufSize);
  return PX_ERROR_CODE;
}

extern "C" PXCODE PXTBLMAXSIZE(PXINT16 megabytes) {
  return FULLFRAME(0, [megabytes] {
    switch (megabytes) {
      case 64: MINSLOTS = 1; break;
      case 128: MINSLOTS = 2; break;
      case 256: MINSLOTS = 4; break;
      default: SETPXERROR(PXERR_OUTOFRANGE); break;
    }
  });
}
