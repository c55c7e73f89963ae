// engine/records/recbuf.h: record buffers.
//
// A record buffer is recordSize bytes of one table, holding one record in
// its stored form; record handle i + 1 names entry i of three parallel
// lists: the buffer (RECBUFLIST, null when the handle is free), the table
// handle it was opened for (RECTBLLIST) and the descriptor of the table it
// was made for (RECRDLIST), whose record size it has. The lists have
// MAXRECBUFS entries from engine start to engine end. The public calls
// PXRECBUFOPEN, PXRECBUFCLOSE, PXRECBUFEMPTY and PXRECGET are declared in
// core/px.h.
//
// The record handle checks are inline for an open buffer, the rest out of
// line. Calls the handle layer, the descriptor queries, engine memory and the
// record copy of the record operations. Called by the field getters, table
// close (RECTBLCLOSE) and engine start-up and shut-down.
#pragma once

#include <cstdint>

#include "engine/tables/handles.h"
#include "engine/core/px.h"
#include "engine/core/state.h"

struct RD;

extern std::uint8_t** RECBUFLIST;
extern TABLEHANDLE* RECTBLLIST;
extern RD** RECRDLIST;

// Allocates the lists zeroed (raises 40 when memory is short); releases
// every buffer and the lists, nothing when they do not exist.
void RLISTINIT();
void RLISTEXIT();

// Takes the lowest free handle for a buffer of the table: 1 with *rh set,
// or 0 with 103.
std::int16_t RECOPEN(TABLEHANDLE th, RECORDHANDLE* rh);
void RECCLOSE(RECORDHANDLE rh);
void RECCLR(RECORDHANDLE rh);  // all fields blank
// Every test of the record handle check, and of the match below.
std::int16_t ISVALIDRECHANDLEFULL(RECORDHANDLE rh);
std::int16_t REC_TBL_MATCHFULL(TABLEHANDLE th, RECORDHANDLE rh);

// The buffer of an open record handle, else null.
inline std::uint8_t* OPENRECBUF(RECORDHANDLE rh) {
  std::uint8_t** list = RECBUFLIST;
  if (rh >= 1 && rh <= MAXRECBUFS && list != nullptr) [[likely]]
    return list[rh - 1u];
  return nullptr;
}

// 1 when the handle names a buffer (else 104) whose table handle is still
// valid (else 76); that table becomes the current table. An open buffer
// goes straight to the table handle's own check, which is inline for the
// common handle; anything else takes the full check for its code.
inline std::int16_t ISVALIDRECHANDLE(RECORDHANDLE rh) {
  if (OPENRECBUF(rh) != nullptr) [[likely]]
    return ISVALIDHANDLE(RECTBLLIST[rh - 1u]);
  return ISVALIDRECHANDLEFULL(rh);
}

// 1 when the handle names a buffer made for the current table's
// descriptor whose table handle's slot holds that descriptor still; else
// 0 with 104. A buffer opened through the current table's own slot and
// made for its descriptor needs no other look (the slot's descriptor is
// the current one); any other takes the full comparison. The descriptor
// test is what keeps a buffer from ever taking another table's records,
// which may be longer.
inline std::int16_t REC_TBL_MATCH(TABLEHANDLE th, RECORDHANDLE rh) {
  if (OPENRECBUF(rh) != nullptr && RECRDLIST[rh - 1u] == CURRRD &&
      BASEHANDLE(RECTBLLIST[rh - 1u]) - 1 == CURRBHNDL) [[likely]]
    return 1;
  return REC_TBL_MATCHFULL(th, rh);
}
// The buffer; null for handle 0.
std::uint8_t* RECPTR(RECORDHANDLE rh);
// Closes every buffer opened on the table handle's slot: through the
// table's own handle or through any of its secondary-index handles.
void RECTBLCLOSE(TABLEHANDLE th);
