// PXTBLOPENHOST: a table opened by its host path, for reading only.
//
// For a client that names its tables the host's way and must change
// nothing: the name is a host path as it stands (the DOS name rules, the
// drive and the 64-character directory do not apply), the table file and
// its primary index are opened for reading only, and nothing of either is
// ever written, by this call or any later one on the handle (the
// descriptor is marked read only, RDREADONLY). A table without any block
// opens with no records; a keyed table without its index opens unkeyed.
// The descriptor is this handle's alone and goes with its close.
// Sits with table open: calls the descriptor layer's host load, the
// password check and the open on a loaded descriptor.
#include "engine/tables/descriptor.h"
#include "engine/tables/tblcheck.h"
#include "engine/tablecalls/tblopen.h"
#include "engine/core/errors.h"
#include "engine/core/frame.h"
#include "engine/core/oshost.h"
#include "engine/core/px.h"
#include "engine/core/state.h"

namespace {

// The load and the open behind the call's frame; the handle is set only
// when the whole open succeeds.
void OpenHost(const char* hostPath, TABLEHANDLE* th, PXINT16* indexMissing) {
  // As for a DOS name, no name and a directory's name are no table's.
  if (hostPath == nullptr || hostPath[0] == '\0' || OSHOSTISDIR(hostPath) != 0) {
    SETPXERROR(PXERR_INVALIDTABLENAME);
    return;
  }
  std::int16_t missing = 0;
  RD* rd = RFINDHOST(hostPath, &missing);
  if (rd == nullptr) {
    SETPXERROR(PX_ERROR_CODE != 0 ? PX_ERROR_CODE : REGFINDCODE);
    return;
  }
  if (HASRIGHTS(rd) != 0 && INTPXOPENRD(rd, th) == 0) {
    *indexMissing = missing;
    return;
  }
  // Nothing of a refused open stays behind; after a halt nothing is left.
  if (ISAM_STATE != ISAM_RUNNING) return;
  PXCODE first = PX_ERROR_CODE;
  FORGETREADONLY(rd);
  PX_ERROR_CODE = first;
}

}  // namespace

extern "C" PXCODE PXTBLOPENHOST(const char* hostPath, TABLEHANDLE* th, PXINT16* indexMissing) {
  if (th != nullptr) *th = 0;
  if (indexMissing != nullptr) *indexMissing = 0;
  PXCODE code = FULLFRAME(0, [&] {
    if (th == nullptr || indexMissing == nullptr) {
      SETPXERROR(PXERR_INVALIDARG);
      return;
    }
    OpenHost(hostPath, th, indexMissing);
  });
  if (code != 0) {
    if (th != nullptr) *th = 0;
    if (indexMissing != nullptr) *indexMissing = 0;
  }
  return code;
}
