// Engine start-up and shut-down, and the load of a sort-order image.
#include "engine/startup/startup.h"

#include <array>
#include <cstring>

#include "engine/catalogue/chains.h"
#include "engine/catalogue/charorder.h"
#include "engine/tables/descriptor.h"
#include "engine/tables/handles.h"
#include "engine/catalogue/names.h"
#include "engine/catalogue/rcb.h"
#include "engine/catalogue/rdquery.h"
#include "engine/tablecalls/tblopen.h"
#include "engine/core/errors.h"
#include "engine/core/exstack.h"
#include "engine/core/frame.h"
#include "engine/core/hooks.h"
#include "engine/core/memory.h"
#include "engine/core/oslayer.h"
#include "engine/core/settings.h"
#include "engine/core/state.h"
#include "engine/core/upcalls.h"
#include "engine/index/keysync.h"
#include "engine/index/sxindex.h"
#include "engine/index/xdpt.h"
#include "engine/records/cursor.h"
#include "engine/records/recbuf.h"
#include "engine/storage/blockpool.h"
#include "engine/storage/rd.h"

namespace {

constexpr std::size_t kMaxSortName = 10;

// Runs one step of the shut-down behind a catch point of its own, so that
// a fault in one cannot keep the others from releasing what they own.
// The first error met is kept in *first: a raised one, or a write that
// failed without raising (which on a running engine would halt it at the
// end of the call, but the shut-down has stopped the engine by then).
template <typename Step>
void ShutDownStep(PXCODE* first, Step&& step) {
  (void)EXCONTAIN(step);
  if (*first == 0) *first = PX_ERROR_CODE != 0 ? PX_ERROR_CODE : INT_ERROR_CODE;
}

// The halt writes no block: the fault that halted the engine may lie in
// the very blocks a save would write.
void DropPoolBlocks() {
  for (RD* rd = ISAMRDCHAIN; rd != nullptr; rd = rd->nextRd) {
    RFLUSH(rd);
    if (rd->indexRd != nullptr) RFLUSH(rd->indexRd);
  }
}

// Cursors that belong to no handle (an open cut short by the halt, a close
// that failed half-way): table cursors first, since each closes its own
// index cursor; then any index cursor left.
void CloseStrayCursors() {
  for (;;) {
    RCB* c = ISAMRCBCHAIN;
    while (c != nullptr && ISINDEX(c->rd) != 0) c = c->nextRcb;
    if (c == nullptr) break;
    RCLOSE(c);
  }
  while (ISAMRCBCHAIN != nullptr) RCLOSE(ISAMRCBCHAIN);
}

void ReleaseSortOrder() {
  if (TABLESORT != 0) FREE1(TOTAL);
  TOTAL = ALFORD = ALFUPPER = ALFLOWER = nullptr;
  TABLESORT = 0;
  SORTSIG = 0;
}

void RestoreHandlers() {
  if (!INSTINTHANDLERS) return;
  OSRESTORECBRKHANDLER();
  OSRESTOREHWHANDLER();
  INSTINTHANDLERS = 0;
}

}  // namespace

std::int16_t GETSIG(const char* image, std::uint16_t* sig) {
  // The name is looked for in the text before the table only.
  const char* end = image + SORTIMAGETABLE;
  const char* open = image;
  while (open < end && *open != '\0' && *open != '"') ++open;
  if (open == end || *open != '"') return 0;
  const char* close = open + 1;
  while (close < end && *close != '\0' && *close != '"') ++close;
  if (close == end || *close != '"') return 0;
  std::size_t length = static_cast<std::size_t>(close - open - 1);
  if (length > kMaxSortName) return 0;
  if (length >= 5 && std::memcmp(open + 1, "ascii", 5) == 0) {
    *sig = 0;
    return 1;
  }
  std::uint16_t sum = 0;
  for (const char* p = open + 1; p < close; ++p) sum = static_cast<std::uint16_t>(sum + static_cast<unsigned char>(*p));
  *sig = sum;
  return 1;
}

std::int16_t INITSORTORDER(const char* sortTable) {
  SORTSIG = 0;
  TABLESORT = 0;
  if (sortTable == nullptr) return 1;
  std::uint16_t sig = 0;
  // A refused image leaves the built-in order: nothing would back the
  // order's tables.
  if (!GETSIG(sortTable, &sig)) return 0;
  TABLESORT = 1;
  SORTSIG = sig;
  TOTAL = static_cast<std::uint8_t*>(MALLOC1(1280));
  std::memcpy(TOTAL, sortTable + SORTIMAGETABLE, 1280);
  ALFORD = TOTAL + 256;
  ALFUPPER = TOTAL + 768;
  ALFLOWER = TOTAL + 1024;
  return 1;
}

void INSTALLUPCALLS() {
  UPCALL_REALNAME = REALNAME;
  UPCALL_CLOSEALL = CLOSEALL;
  UPCALL_RCLOSE = RCLOSE;
  UPCALL_AREASYNC = AREASYNC;
  UPCALL_EXITISAMSTATE = EXITISAMSTATE;
  UPCALL_XDPT = XDPT;
  UPCALL_SXCURSORRESTORE = RESTOREBYKEY;
  UPCALL_ADJSXRCB = ADJSXRCB;
  UPCALL_SXSYNCRCB = SXSYNCRCB;
  UPCALL_OPENINDEX = INTPXOPENINDEX;
}

std::int16_t ISVALINITSTATE() {
  if (ISAM_STATE == ISAM_RUNNING) return SETPXERROR(PXERR_ALREADYINITIALIZED);
  ISAM_STATE = ISAM_NOTSTARTED;
  return 1;
}

PXCODE INITISAMSTATE(std::int16_t maxFiles, const char* sortTable, const char* netDir,
                     std::int16_t netType, const char* userName, std::int16_t swapSize) {
  EXINIT();
  OSINIT(maxFiles);
  INSTINTHANDLERS = 0;
  OSSETHWHNDL();
  CATCHPOINT local{};
  PUSHEX(&local);
  std::int16_t caught = EXTRY(local, [&] {
    std::array<char, NETDIRSIZE> netOut{};
    if (!STUB_CKNETPARAM(netOut.data(), netDir, static_cast<std::int16_t>(netType + 1), userName)) return;
    if (!REQMEM(static_cast<std::int16_t>(swapSize + 4))) return;
    if (!INITSORTORDER(sortTable)) {
      SETPXERROR(PXERR_INVALIDSORTORDER);
      return;
    }
    NETTYPE = netType;
    NETDIR = netOut;
    if (!STUB_PXLOGIN(userName)) PXERROR(PXERR_NETLOGIN);
    NET_STATE = NETTYPE != 0 ? 2 : 1;
    INITFHLIST();
    RLISTINIT();
    NUMSLOTS = swapSize;
    SWAPINIT(NUMSLOTS);
    SETCURRRDCHAIN(nullptr);
    SETCURRRCBCHAIN(nullptr);
    ISAM_STATE = ISAM_RUNNING;
  });
  if (caught != 0) {
    PXCODE kept = PX_ERROR_CODE;
    EXITISAMSTATE(1);
    PX_ERROR_CODE = kept;
  }
  RestoreHandlers();
  POPANDRESETCURREX();
  return PX_ERROR_CODE;
}

PXCODE EXITISAMSTATE(std::int16_t flag) {
  // The halt comes with its own code, which stays the first.
  PXCODE first = PX_ERROR_CODE;
  POPMALL();
  ShutDownStep(&first, RLISTEXIT);
  if (flag != 0) ShutDownStep(&first, DropPoolBlocks);
  ShutDownStep(&first, TBLCLOSEALL);
  ShutDownStep(&first, CloseStrayCursors);
  ShutDownStep(&first, EXITFHLIST);
  ShutDownStep(&first, RFORGALL);
  ShutDownStep(&first, SWAPFREE);
  STUB_FILEDEREGALL(1);
  STUB_PXLOGOUT(flag);
  ReleaseSortOrder();
  if (ISAM_STATE == ISAM_RUNNING) {
    ISAM_STATE = ISAM_NOTSTARTED;
    NET_STATE = 0;
  }
  PX_ERROR_CODE = first;
  return first;
}

extern "C" PXCODE PXINIT() {
  PX_ERROR_CODE = 0;
  if (!ISVALINITSTATE()) return PX_ERROR_CODE;
  CLEARNETHOOKS();
  MAXTABLES = DEFMAXTABLES;
  MAXRECBUFS = DEFMAXRECBUFS;
  MAXLOCKS = DEFMAXLOCKS;
  HWHANDLER = DEFHWHANDLER;
  INSTALLUPCALLS();
  return INITISAMSTATE(DEFMAXFILES, DEFSORTTABLE, nullptr, 0, nullptr, DEFSWAPSIZE);
}

extern "C" PXCODE PXEXIT() {
  if (ISAM_STATE != ISAM_RUNNING) {
    SETPXERROR(ISAM_STATE == ISAM_HALTED ? PXERR_PREVIOUSFATAL : PXERR_NOTINITIALIZED);
    return PX_ERROR_CODE;
  }
  return FULLFRAME(0, [] { EXITISAMSTATE(0); });
}
