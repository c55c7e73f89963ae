#include "engine/tables/tblcheck.h"

#include <array>

#include "engine/catalogue/charorder.h"
#include "engine/tables/descriptor.h"
#include "engine/tables/handles.h"
#include "engine/catalogue/names.h"
#include "engine/core/errors.h"
#include "engine/core/hooks.h"
#include "engine/core/oslayer.h"
#include "engine/core/state.h"
#include "engine/storage/rd.h"

std::array<std::uint32_t, MAXPASSWORDS> PASSTAB{};
std::int16_t PASSX = 0;

namespace {

// The rights a table open needs.
constexpr std::uint8_t NEEDEDLEVEL = FULLRIGHTSLEVEL;

bool EntryMatches(std::int16_t slot, const char* fullName, std::int16_t indexId) {
  const TBUF& entry = FHNDLLIST[slot];
  if (entry.rd == nullptr || entry.fullName == nullptr) return false;
  if (CAPEQUAL(entry.fullName, fullName) == 0) return false;
  return indexId == ANYINDEXID || entry.indexId == static_cast<std::uint16_t>(indexId);
}

// The open handle on the full name with that index id: the current slot
// first, then every slot from 0. 0 when none.
TABLEHANDLE FindOpenHandle(const char* fullName, std::int16_t indexId) {
  if (FHNDLLIST == nullptr) return 0;
  if (CURRBHNDL >= 0 && CURRBHNDL < MAXTABLES && EntryMatches(CURRBHNDL, fullName, indexId))
    return static_cast<TABLEHANDLE>(CURRBHNDL + 1);
  for (std::int16_t s = 0; s < MAXTABLES; ++s)
    if (EntryMatches(s, fullName, indexId)) return static_cast<TABLEHANDLE>(s + 1);
  return 0;
}

}  // namespace

std::int16_t HASRIGHTS(RD* rd) {
  std::uint8_t level = rightsLevel(rd);
  if (level >= NEEDEDLEVEL) return 1;
  if (level == 0 && INPASSTAB(encryption(rd)) != 0) {
    setRightsLevel(rd, FULLRIGHTSLEVEL);
    setRightsMask(rd, FULLRIGHTSMASK);
    setRightsChecked(rd, 0);
    return 1;
  }
  return SETPXERROR(PXERR_NORIGHTS);
}

namespace {

// The checks of a table whose name is valid, in their order: not opened
// elsewhere when exclusive use is asked for, the drive ready, the file
// writable, the descriptor found or loaded (or registered), the rights and,
// when asked, the write protection. 1, or 0 with the code set.
std::int16_t CheckTable(const char* fullName, RD** rd, std::int16_t lockMode, std::int16_t writeCheck,
                        std::int16_t registerFlag) {
  if (lockMode == LOCK_EXCLUSIVE && FindOpenHandle(fullName, ANYINDEXID) != 0)
    return SETPXERROR(PXERR_TABLEBUSY);
  if (CHKDRIVEREADY(fullName) == 0) return 0;
  if (OSISWRITABLE(fullName) == 0) return SETPXERROR(PXERR_WRITEPROTECTED);
  *rd = STUB_REGFINDREL(fullName, lockMode);
  if (*rd == nullptr) {
    if (registerFlag != 0) return STUB_REGREL(fullName, lockMode);
    return SETPXERROR(PX_ERROR_CODE != 0 ? PX_ERROR_CODE : REGFINDCODE);
  }
  std::int16_t ok = HASRIGHTS(*rd) && (writeCheck == 0 || NOTWRITEPROTECTED(*rd));
  if (!ok) STUB_DEREGTBL(fullName, lockMode);
  return ok;
}

}  // namespace

TABLEHANDLE FINDSXMHANDLE(const char* name, std::int16_t indexId) {
  std::array<char, NAMEBUFSIZE> full{};
  if (VALTBLNAME(name, full.data()) == 0) return 0;
  return FindOpenHandle(full.data(), indexId);
}

RD* GETOPENRD(const char* name) {
  std::array<char, NAMEBUFSIZE> full{};
  if (VALTBLNAME(name, full.data()) == 0) return nullptr;
  TABLEHANDLE th = FindOpenHandle(full.data(), 0);
  return th == 0 ? nullptr : RDOFHANDLE(static_cast<std::int16_t>(th - 1));
}

std::int16_t CKTBLOP(char* name, char* fullName, RD** rd, std::int16_t lockMode,
                     std::int16_t writeCheck, std::int16_t registerFlag) {
  *rd = nullptr;
  // Cutting an extension only shortens the name, so the caller's buffer
  // can take it in place.
  if (name != nullptr) ZAPEXT(name);
  if (VALTBLNAME(name, fullName) == 0) return 0;
  return CheckTable(fullName, rd, lockMode, writeCheck, registerFlag);
}

std::int16_t NOTWRITEPROTECTED(const RD* rd) {
  if (writeProtected(rd) != 0) return SETPXERROR(PXERR_WRITEPROTECTED);
  return 1;
}

std::int16_t INPASSTAB(std::uint32_t code) {
  for (std::int16_t i = 0; i < PASSX && i < MAXPASSWORDS; ++i) {
    std::uint32_t entry = PASSTAB[static_cast<std::size_t>(i)];
    if (code == entry) return 1;
    if ((code >> 16) == 0 && (code & 0xFFFFu) == (entry & 0xFFFFu)) return 1;
  }
  return 0;
}
