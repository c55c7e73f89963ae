// engine/core/callwords.h: the words of the current public call, side by
// side.
//
// The call's codes, its notes, the depths of its catch points and scratch
// levels and its pending exceptions are kept in one structure, so that the
// compiler can clear and test neighbouring words of a call's entry and exit
// a few at a time. Each keeps its engine name (PX_ERROR_CODE, STACKX,
// ACTMEMPTR ...) as a reference into the structure, declared and explained
// by the header that owns it: errors.h, state.h, exstack.h, memory.h.
// Plain data; calls nothing; included only by those headers.
#pragma once

#include <cstdint>

#include "engine/core/px.h"

struct RCB;  // a cursor (catalogue/rcb.h)
struct RD;   // a table descriptor (catalogue/rdlayout.h)

struct CALLWORDS {
  // Cleared by every state check: one word.
  PXCODE pxErrorCode;
  PXCODE hwErrorCode;
  PXCODE intErrorCode;
  std::int16_t pxRegd;
  // Set by every framed entry: one word. The last three and the pending
  // exceptions after them are what the common exit tests: one word too.
  std::int16_t fromClose;
  std::int16_t instIntHandlers;
  std::int16_t stackX;
  std::int16_t actMemPtr;
  std::uint16_t exVector;
  // Cleared by every framed entry.
  RD* droppedRd;
  RCB* addTblRcb;
};

extern CALLWORDS PXCALLWORDS;
