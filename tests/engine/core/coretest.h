// Test support for the engine core: puts every global of the core back to
// its start-of-program value around each test.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/core/exstack.h"
#include "engine/core/hooks.h"
#include "engine/core/memory.h"
#include "engine/core/state.h"
#include "engine/core/upcalls.h"
#include "tests/support/caught.h"

// Each hook assigned here ends up null, so a test that needs one must install it after SetUp.
// HWHANDLER is the one plain setting that starts at 1, not 0.
inline void ResetCore() {
  POPMALL();
  EXINIT();
  ISAM_STATE = ISAM_NOTSTARTED;
  NET_STATE = 0;
  PX_ERROR_CODE = HW_ERROR_CODE = INT_ERROR_CODE = 0;
  INSTINTHANDLERS = FROMCLOSE = PXREGD = 0;
  ADDTBLRCB = nullptr;
  DROPPEDRD = nullptr;
  HWHANDLER = 1;
  AVAILHANDLES = 0;
  CLEARNETHOOKS();
  PTR_SXFIND = nullptr;
  PTR_SXFINDRANGEFIELD = nullptr;
  PTR_USEFULSX = nullptr;
  PTR_SYNCRCB = nullptr;
  PTR_RCRYPT = nullptr;
  PTR_AUXCRYPT = nullptr;
  UPCALL_REALNAME = nullptr;
  UPCALL_CLOSEALL = nullptr;
  UPCALL_RCLOSE = nullptr;
  UPCALL_AREASYNC = nullptr;
  UPCALL_EXITISAMSTATE = nullptr;
  UPCALL_XDPT = nullptr;
  UPCALL_SXCURSORRESTORE = nullptr;
  UPCALL_ADJSXRCB = nullptr;
  UPCALL_OPENINDEX = nullptr;
  MARKCURSORLOST();
}

// Resets on both sides of a test: before it, because an earlier test may not have used this
// fixture, and after it, so that no hook or pointer set by a test outlives it.
class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetCore(); }
  void TearDown() override { ResetCore(); }
};
