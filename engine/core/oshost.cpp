// Files named by host path, opened for reading only.
#include "engine/core/oshost.h"

#include "engine/core/errors.h"
#include "engine/core/oslayer.h"
#include "engine/core/state.h"
#include "platform/platform.h"

PXCODE OSOPENREAD(const char* hostPath, std::int16_t* handle) {
  // The platform open is passed without the ONHOSTDRIVE test that OSOPENRW makes, so a path like
  // D:x is not refused here as another drive.
  return OSOPENBUDGETED(PlatOpenReadHost, hostPath, handle);
}

std::int16_t OPENREAD1(const char* hostPath) {
  std::int16_t h = 0;
  if (PXCODE code = OSOPENREAD(hostPath, &h); code != 0) PXERROR(code);
  return h;
}

PXCODE OSHOSTABSOLUTE(const char* hostPath, std::string* absolute) {
  OSSETHWHNDL();
  int err = PlatAbsoluteHost(hostPath, absolute);
  // An error number OPENERRCODE does not list comes back as HW_ERROR_CODE if set, else 5.
  return err == 0 ? 0 : OPENERRCODE(err);
}

std::int16_t OSHOSTSIBLING(const char* hostPath, const char* ext, std::string* sibling) {
  OSSETHWHNDL();
  int err = PlatSiblingHost(hostPath, ext, sibling);
  if (err == PLAT_ENOTUNIQUE) return -1;
  // Every other failure also ends as 0, so 0 alone does not prove the sibling is absent.
  return err == 0 ? 1 : 0;
}

std::int16_t OSHOSTISDIR(const char* hostPath) {
  OSSETHWHNDL();
  return PlatIsDirHost(hostPath) ? 1 : 0;
}
