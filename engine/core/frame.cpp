// Entry and exit of the public calls, the state check, SAREAOP and the
// stub STUB_AREAOP that defaults to it.
#include "engine/core/frame.h"

#include "engine/core/errors.h"
#include "engine/core/memory.h"
#include "engine/core/oslayer.h"
#include "engine/core/upcalls.h"

std::int16_t ISVALPXSTATENOTRUNNING() {
  switch (ISAM_STATE) {
    case ISAM_RUNNING: return 1;
    case ISAM_NOTSTARTED: return SETPXERROR(PXERR_NOTINITIALIZED);
    case ISAM_HALTED: return SETPXERROR(PXERR_PREVIOUSFATAL);
    default: INTERNERR(PXERR_PREVIOUSFATAL);
  }
}

std::int16_t INITPXIFFULL(std::int16_t) {
  STACKX = 0;
  PUSHEX(&PXCATCHPOINT);
  MARKM();
  SETCALLWORDS();
  OSPRECLIENTCALL();
  // The state check can raise an internal error; the caller has not yet
  // entered its work, so catch it here rather than let it leave the call.
  std::int16_t ok = 0;
  (void)EXTRY(PXCATCHPOINT, [&ok] { ok = ISVALPXSTATE() && CKSTACK(1000) && CKMEM(2048); });
  return ok;
}

PXCODE EXITPXIFFULL() {
  if (INT_ERROR_CODE != 0 && ISAM_STATE == ISAM_RUNNING) INTERR(INT_ERROR_CODE);
  if (INSTINTHANDLERS) {
    OSRESTOREHWHANDLER();
    OSRESTORECBRKHANDLER();
    INSTINTHANDLERS = 0;
  }
  POPMALL();
  POPANDRESETCURREX();
  if (HW_ERROR_CODE != 0) PX_ERROR_CODE = HW_ERROR_CODE;
  OSPOSTCLIENTCALL();
  return PX_ERROR_CODE;
}

std::int16_t SAREAOP(AREAROUTINE routine) {
  CATCHPOINT local;  // stands for the try block below
  PUSHEX(&local);
  MARKM();
  std::int16_t result = 0;
  if (EXTRY(local, [&result, routine] {
        if (CURSORMAYBELOST() && UPCALL_AREASYNC != nullptr && UPCALL_AREASYNC()) {
          result = 1;
        } else {
          result = routine();
        }
      }) != 0) {
    result = 0;
  }
  POPM();
  POPEX();
  return result;
}

// The hook's stub lives beside its default, so the hook table needs
// nothing of the frame.
std::int16_t STUB_AREAOP(AREAROUTINE routine) {
  return PTR_AREAOP ? PTR_AREAOP(routine) : SAREAOP(routine);
}
