// The system functions of the OS layer: file handles, the handle budget,
// error translation, the handler steps.
#include "engine/core/oslayer.h"

#include <cstddef>

#include "engine/core/errors.h"
#include "engine/core/osahead.h"
#include "engine/core/state.h"
#include "engine/core/upcalls.h"
#include "platform/platform.h"

std::int16_t CBRKHANDLER = 0;

PXCODE OPENERRCODE(int dosError) {
  switch (dosError) {
    case 2:
    case 21: return PXERR_FILENOTFOUND;
    case 3:
    case 53: return PXERR_DIRNOTFOUND;
    case 4:
    case 18: return PXERR_OUTOFFILEHANDLES;
    case 5:
    case 19:
    case 32:
    case 33:
    case 65: return PXERR_FILELOCKED;
    case 15: return PXERR_DRIVENOTREADY;
    default: return HW_ERROR_CODE != 0 ? HW_ERROR_CODE : PXERR_FILENOTFOUND;
  }
}

PXCODE CALLERRCODE(int dosError) {
  switch (dosError) {
    case PLAT_ENOENT:
    case PLAT_ENOPATH: return PXERR_FILENOTFOUND;  // the host says "no such file" for both
    case PLAT_EMFILE: return PXERR_OUTOFFILEHANDLES;
    case PLAT_EACCES: return PXERR_FILELOCKED;
    case PLAT_EBADF:
    case 12:  // invalid access code
    case PLAT_EINVAL:
      if (HW_ERROR_CODE != 0) return HW_ERROR_CODE;
      INTERNERR(static_cast<PXCODE>(dosError));
    default: return HW_ERROR_CODE != 0 ? HW_ERROR_CODE : PXERR_FILENOTFOUND;
  }
}

void OSINIT(std::int16_t maxFiles) {
  AVAILHANDLES = maxFiles < OSMAXHANDLES ? maxFiles : OSMAXHANDLES;
}

// On DOS these swap the critical-error vector and the extended break
// setting; the host has neither, so only the bookkeeping remains.
void OSSAVEHWHANDLER() {}
void OSRESTOREHWHANDLER() {}
void OSSAVECBRKHANDLER() { CBRKHANDLER = 0; }
void OSRESTORECBRKHANDLER() {}

void OSSETHWHNDL() {
  if (INSTINTHANDLERS) return;
  if (HWHANDLER) OSSAVEHWHANDLER();
  OSSAVECBRKHANDLER();
  INSTINTHANDLERS = 1;
}

PXCODE pxHWHandler(std::int16_t criticalError) {
  PXCODE code = criticalError == 0   ? PXERR_DISKWRITEPROTECTED
                : criticalError == 2 ? PXERR_DRIVENOTREADY
                                     : PXERR_GENERALHARDWARE;
  HW_ERROR_CODE = code;
  PX_ERROR_CODE = code;
  INT_ERROR_CODE = code;
  return code;
}

std::int16_t OSISWRITABLE(const char*) { return 1; }

std::int16_t CLOSEALLHANDLES() {
  if (UPCALL_CLOSEALL != nullptr) UPCALL_CLOSEALL();
  return AVAILHANDLES > 0 ? 1 : 0;
}

namespace {

// A host descriptor that a 16-bit DOS handle cannot carry is given back.
bool FitsHandle(int fd) { return fd >= 0 && fd <= INT16_MAX; }

}  // namespace

PXCODE OSOPENBUDGETED(int (*open)(const char* name, int* fd), const char* name, std::int16_t* handle) {
  for (;;) {
    if (AVAILHANDLES == 0 && !CLOSEALLHANDLES()) return PXERR_OUTOFFILEHANDLES;
    OSSETHWHNDL();
    int fd = -1;
    int err = open(name, &fd);
    if (err == 0 && !FitsHandle(fd)) {
      PlatClose(fd);
      err = PLAT_EMFILE;
    }
    if (err == 0) {
      --AVAILHANDLES;
      *handle = static_cast<std::int16_t>(fd);
      return 0;
    }
    PXCODE code = OPENERRCODE(err);
    if (code != PXERR_OUTOFFILEHANDLES) return code;
    // The host ran out first: close the table files and try again. When
    // there was none to close, the shortage is the host's alone: the
    // budget stays as it was, so that opens go through again once the
    // host has descriptors to give.
    std::int16_t budget = AVAILHANDLES;
    AVAILHANDLES = 0;
    if (!CLOSEALLHANDLES()) {
      AVAILHANDLES = budget;
      return PXERR_OUTOFFILEHANDLES;
    }
  }
}

namespace {

// A name on another drive is never looked up on the host.
int OpenOnHostDrive(const char* name, int* fd) {
  return ONHOSTDRIVE(name) != 0 ? PlatOpenRW(name, fd) : PLAT_EDRIVE;
}

}  // namespace

// Without a network the sharing bits would be dropped; the host has no
// sharing modes, so the mode goes no further in any case.
PXCODE OSOPENRW(const char* name, std::int16_t /*mode*/, std::int16_t* handle) {
  return OSOPENBUDGETED(OpenOnHostDrive, name, handle);
}

PXCODE OSCREATE(const char* name, std::int16_t* handle) {
  OSAHEADDROP();
  if (!CLOSEALLHANDLES()) return PXERR_OUTOFFILEHANDLES;
  OSSETHWHNDL();
  int fd = -1;
  int err = ONHOSTDRIVE(name) != 0 ? PlatCreate(name, &fd) : PLAT_EDRIVE;
  if (err != 0) return CALLERRCODE(err);
  // The creating handle is closed and the file opened again as every table
  // file is; the budget counts only the handle that stays open.
  PlatClose(fd);
  return OSOPENRW(name, OSDENYNONE, handle);
}

PXCODE OSCLOSE(std::int16_t handle) {
  OSAHEADCLOSE(handle);
  OSSETHWHNDL();
  int err = PlatClose(handle);
  if (err != 0) return CALLERRCODE(err);
  ++AVAILHANDLES;
  return 0;
}

PXCODE OSREAD(std::int16_t handle, void* buf, std::uint16_t n, std::uint16_t* count) {
  *count = 0;
  OSSETHWHNDL();
  int ahead = 0;
  if (OSAHEADREAD(handle, buf, n, count, &ahead)) return ahead != 0 ? CALLERRCODE(ahead) : 0;
  std::size_t got = 0;
  int err = PlatRead(handle, buf, n, &got);
  if (err != 0) return CALLERRCODE(err);
  *count = static_cast<std::uint16_t>(got);
  return 0;
}

PXCODE OSWRITE(std::int16_t handle, const void* buf, std::uint16_t n, std::uint16_t* count) {
  *count = 0;
  OSSETHWHNDL();
  OSAHEADDROP();
  std::size_t put = 0;
  int err = PlatWrite(handle, buf, n, &put);
  if (err != 0) return CALLERRCODE(err);
  *count = static_cast<std::uint16_t>(put);
  return 0;
}

PXCODE OSSEEK(std::int16_t handle, std::int32_t position, std::int16_t origin,
              std::int32_t* newPosition) {
  *newPosition = -1;
  OSSETHWHNDL();
  if (origin == 0 && OSAHEADSEEK(handle, position, newPosition)) return 0;
  OSAHEADDROP();
  std::int64_t pos = -1;
  int err = PlatSeek(handle, position, origin, &pos);
  if (err != 0) return CALLERRCODE(err);
  if (pos > INT32_MAX) return HW_ERROR_CODE != 0 ? HW_ERROR_CODE : PXERR_FILENOTFOUND;
  *newPosition = static_cast<std::int32_t>(pos);
  if (origin == 0) OSAHEADFOLLOW(handle, *newPosition);
  return 0;
}

PXCODE OSUNLINK(const char* name) {
  OSSETHWHNDL();
  OSAHEADDROP();
  int err = ONHOSTDRIVE(name) != 0 ? PlatUnlink(name) : PLAT_EDRIVE;
  // Only a file that is really not there counts as deleted: a failure the
  // translation merely files under "any other" must not pass as success.
  if (err == 0 || err == PLAT_ENOENT || err == PLAT_ENOPATH) return 0;
  return CALLERRCODE(err);
}
