/*
 * Hands out record buffers by number and fills them with records of the current table. Three
 * parallel lists share one index, and a non-null buffer pointer is what marks an entry as taken.
 * The public calls at the end check their handles first, because the functions they pass on to
 * index the lists unchecked. RLISTINIT has to run before a buffer can be opened.
 */
#include "engine/records/recbuf.h"

#include <cstring>

#include "engine/tables/handles.h"
#include "engine/catalogue/rdquery.h"
#include "engine/core/errors.h"
#include "engine/core/frame.h"
#include "engine/core/hooks.h"
#include "engine/core/memory.h"
#include "engine/core/state.h"
#include "engine/records/recops.h"
#include "engine/storage/rd.h"

std::uint8_t** RECBUFLIST = nullptr;
TABLEHANDLE* RECTBLLIST = nullptr;
RD** RECRDLIST = nullptr;

namespace {

std::size_t Index(RECORDHANDLE rh) { return static_cast<std::size_t>(rh - 1); }

// The handle names an open buffer; else 0 with 104.
std::int16_t IsOpenHandle(RECORDHANDLE rh) {
  // The range is tested before the list is indexed: handle 0 would turn into a huge index in
  // Index's cast.
  if (RECBUFLIST == nullptr || rh < 1 || rh > MAXRECBUFS || RECBUFLIST[Index(rh)] == nullptr)
    return SETPXERROR(PXERR_INVALIDRECHANDLE);
  return 1;
}

// The descriptor of the table a buffer was made for.
const RD* OwnerRd(RECORDHANDLE rh) { return RECRDLIST[Index(rh)]; }

// The descriptor in the slot of the table handle a buffer was opened for.
const RD* SlotRd(RECORDHANDLE rh) {
  return RDOFHANDLE(static_cast<std::int16_t>(BASEHANDLE(RECTBLLIST[Index(rh)]) - 1));
}

}  // namespace

void RLISTINIT() {
  auto count = static_cast<std::uint16_t>(MAXRECBUFS);
  RECBUFLIST = static_cast<std::uint8_t**>(CALLOC1(count, sizeof(std::uint8_t*)));
  RECTBLLIST = static_cast<TABLEHANDLE*>(CALLOC1(count, sizeof(TABLEHANDLE)));
  RECRDLIST = static_cast<RD**>(CALLOC1(count, sizeof(RD*)));
}

void RLISTEXIT() {
  if (RECBUFLIST != nullptr && RECTBLLIST != nullptr) {
    // The buffers go before the lists, which hold the only pointers to them here.
    for (std::int16_t i = 0; i < MAXRECBUFS; ++i) FREE1(RECBUFLIST[i]);
  }
  FREE1ANDNULL(&RECBUFLIST);
  FREE1ANDNULL(&RECTBLLIST);
  FREE1ANDNULL(&RECRDLIST);
}

std::int16_t RECOPEN(TABLEHANDLE th, RECORDHANDLE* rh) {
  for (std::int16_t i = 0; i < MAXRECBUFS; ++i) {
    if (RECBUFLIST[i] != nullptr) continue;
    RD* rd = RDOFHANDLE(static_cast<std::int16_t>(BASEHANDLE(th) - 1));
    std::uint16_t size = recordSize(rd);
    RECBUFLIST[i] = static_cast<std::uint8_t*>(MALLOC1(size));
    RECTBLLIST[i] = th;
    RECRDLIST[i] = rd;
    std::memset(RECBUFLIST[i], 0, size);
    *rh = static_cast<RECORDHANDLE>(i + 1);
    return 1;
  }
  return SETPXERROR(PXERR_OUTOFRECHANDLES);
}

void RECCLOSE(RECORDHANDLE rh) {
  FREE1ANDNULL(&RECBUFLIST[Index(rh)]);
  RECTBLLIST[Index(rh)] = 0;
  RECRDLIST[Index(rh)] = nullptr;
}

// Uses the descriptor noted at opening, the one RECOPEN took the allocation size from.
void RECCLR(RECORDHANDLE rh) { std::memset(RECBUFLIST[Index(rh)], 0, recordSize(OwnerRd(rh))); }

std::int16_t ISVALIDRECHANDLEFULL(RECORDHANDLE rh) {
  return IsOpenHandle(rh) && ISVALIDHANDLEFULL(RECTBLLIST[Index(rh)]);
}

std::int16_t REC_TBL_MATCHFULL(TABLEHANDLE, RECORDHANDLE rh) {
  if (!IsOpenHandle(rh)) return 0;
  // Both must agree: the first ties the buffer's size to the current table, the second shows that
  // its table handle still leads there. CURRRD must therefore be set before the call; the table
  // handle passed in is not looked at.
  if (OwnerRd(rh) != CURRRD || SlotRd(rh) != CURRRD) return SETPXERROR(PXERR_INVALIDRECHANDLE);
  return 1;
}

std::uint8_t* RECPTR(RECORDHANDLE rh) { return rh == 0 ? nullptr : RECBUFLIST[Index(rh)]; }

void RECTBLCLOSE(TABLEHANDLE th) {
  if (RECBUFLIST == nullptr) return;
  for (std::int16_t i = 0; i < MAXRECBUFS; ++i)
    if (RECBUFLIST[i] != nullptr && BASEHANDLE(RECTBLLIST[i]) == BASEHANDLE(th))
      RECCLOSE(static_cast<RECORDHANDLE>(i + 1));
}

extern "C" {

PXCODE PXRECBUFOPEN(TABLEHANDLE th, RECORDHANDLE* rh) {
  // Cleared ahead of every check, so a refused open leaves 0, which is no valid handle.
  if (rh != nullptr) *rh = 0;
  return FULLFRAME(0, [&] {
    if (rh == nullptr) {
      SETPXERROR(PXERR_INVALIDARG);
      return;
    }
    if (ISVALIDHANDLE(th)) RECOPEN(th, rh);
  });
}

PXCODE PXRECBUFCLOSE(RECORDHANDLE rh) {
  if (INITPXIF(0) && ISVALIDRECHANDLE(rh)) RECCLOSE(rh);
  return EXITPXIF();
}

PXCODE PXRECBUFEMPTY(RECORDHANDLE rh) {
  if (INITPXIF(0) && ISVALIDRECHANDLE(rh)) RECCLR(rh);
  return EXITPXIF();
}

PXCODE PXRECGET(TABLEHANDLE th, RECORDHANDLE rh) {
  // The order matters: ISVALIDHANDLE sets the current table that REC_TBL_MATCH compares with.
  if (INITPXIF(0) && ISVALIDHANDLE(th) && REC_TBL_MATCH(th, rh)) {
    // GETREC takes no arguments and reads its destination from this global.
    GETRECDEST = RECPTR(rh);
    (void)STUB_AREAOP(GETREC);
  }
  return EXITPXIF();
}

}  // extern "C"
