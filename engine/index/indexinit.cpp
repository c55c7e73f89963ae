/*
 * Stores index-layer functions in the upcall pointers. The assignments are independent of each
 * other, and a repeated call stores the same values again.
 */
#include "engine/index/indexinit.h"

#include "engine/tablecalls/tblopen.h"
#include "engine/core/upcalls.h"
#include "engine/index/keysync.h"
#include "engine/index/sxindex.h"
#include "engine/index/xdpt.h"
#include "engine/records/cursorsave.h"
#include "engine/records/recops.h"

void INSTALLINDEXUPCALLS() {
  UPCALL_XDPT = XDPT;
  UPCALL_SXCURSORRESTORE = RESTOREBYKEY;
  UPCALL_ADJSXRCB = ADJSXRCB;
  UPCALL_ADJRCB = ADJRCB;
  UPCALL_AREASYNC = AREASYNC;
  UPCALL_OPENINDEX = INTPXOPENINDEX;
}
