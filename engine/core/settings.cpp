// The settings for the next start-up and the calls that change them.
#include "engine/core/settings.h"

#include "engine/core/errors.h"
#include "engine/core/px.h"
#include "engine/core/state.h"

std::int16_t DEFSWAPSIZE = 32;
std::int16_t DEFMAXTABLES = 5;
std::int16_t DEFMAXRECBUFS = 10;
std::int16_t DEFMAXLOCKS = 32;
std::int16_t DEFMAXFILES = 10;
char* DEFSORTTABLE = nullptr;
std::int16_t DEFHWHANDLER = 1;

namespace {

// The range test of the settings: the value sign-extended to 32 bits and
// compared unsigned, so that a negative value is out of every range.
bool InRange(std::int16_t value, std::uint32_t low, std::uint32_t high) {
  auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
  return v >= low && v <= high;
}

// 0 keeps a setting; any other value must lie in its range.
bool Acceptable(std::int16_t value, std::uint32_t low, std::uint32_t high) {
  return value == 0 || InRange(value, low, high);
}

void StoreIfGiven(std::int16_t* setting, std::int16_t value) {
  if (value != 0) *setting = value;
}

}  // namespace

char* NOSORTTABLE() { return reinterpret_cast<char*>(~std::uintptr_t{0}); }

void RESETDEFAULTS() {
  DEFSWAPSIZE = 32;
  DEFMAXTABLES = 5;
  DEFMAXRECBUFS = 10;
  DEFMAXLOCKS = 32;
  DEFMAXFILES = 10;
  DEFSORTTABLE = nullptr;
  DEFHWHANDLER = 1;
}

extern "C" PXCODE PXSETDEFAULTS(PXINT16 swapSize, PXINT16 maxTables, PXINT16 maxRecBufs,
                                PXINT16 maxLocks, PXINT16 maxFiles, char* sortTable) {
  PX_ERROR_CODE = 0;
  if (ISAM_STATE == ISAM_HALTED) {
    SETPXERROR(PXERR_PREVIOUSFATAL);
    return PX_ERROR_CODE;
  }
  // Every argument is tested before any is stored: one out of range
  // changes nothing.
  if (!Acceptable(swapSize, 8, 256) || !Acceptable(maxTables, 1, 64) ||
      !Acceptable(maxRecBufs, 1, 128) || !Acceptable(maxLocks, 1, 128) ||
      !Acceptable(maxFiles, 2, 255)) {
    SETPXERROR(PXERR_OUTOFRANGE);
    return PX_ERROR_CODE;
  }
  StoreIfGiven(&DEFSWAPSIZE, static_cast<std::int16_t>(swapSize & ~3));
  StoreIfGiven(&DEFMAXTABLES, maxTables);
  StoreIfGiven(&DEFMAXRECBUFS, maxRecBufs);
  StoreIfGiven(&DEFMAXLOCKS, maxLocks);
  StoreIfGiven(&DEFMAXFILES, maxFiles);
  DEFSORTTABLE = sortTable == NOSORTTABLE() ? nullptr : sortTable;
  return PX_ERROR_CODE;
}

extern "C" PXCODE PXGETDEFAULTS(PXINT16* swapSize, PXINT16* maxTables, PXINT16* maxRecBufs,
                                PXINT16* maxLocks, PXINT16* maxFiles, char** sortTable) {
  PX_ERROR_CODE = 0;
  if (ISAM_STATE == ISAM_HALTED) {
    SETPXERROR(PXERR_PREVIOUSFATAL);
    return PX_ERROR_CODE;
  }
  // Every place is tested before any is stored: one missing stores nothing.
  if (swapSize == nullptr || maxTables == nullptr || maxRecBufs == nullptr || maxLocks == nullptr ||
      maxFiles == nullptr || sortTable == nullptr) {
    SETPXERROR(PXERR_INVALIDARG);
    return PX_ERROR_CODE;
  }
  *swapSize = DEFSWAPSIZE;
  *maxTables = DEFMAXTABLES;
  *maxRecBufs = DEFMAXRECBUFS;
  *maxLocks = DEFMAXLOCKS;
  *maxFiles = DEFMAXFILES;
  *sortTable = DEFSORTTABLE == nullptr ? NOSORTTABLE() : DEFSORTTABLE;
  return PX_ERROR_CODE;
}

extern "C" PXCODE PXSETHWHANDLER(PXINT16 flag) {
  DEFHWHANDLER = flag;
  HWHANDLER = flag;
  return 0;
}
