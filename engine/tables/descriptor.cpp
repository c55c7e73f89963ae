#include "engine/tables/descriptor.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/catalogue/chains.h"
#include "engine/catalogue/charorder.h"
#include "engine/catalogue/names.h"
#include "engine/catalogue/rcb.h"
#include "engine/catalogue/rdquery.h"
#include "engine/core/errors.h"
#include "engine/core/exstack.h"
#include "engine/core/hooks.h"
#include "engine/core/memory.h"
#include "engine/core/oshost.h"
#include "engine/core/oslayer.h"
#include "engine/core/state.h"
#include "engine/storage/blockpool.h"
#include "engine/storage/rd.h"
#include "engine/tables/handles.h"

PXCODE REGFINDCODE = 0;

namespace {

// Whether the last RFREE or RFREE1 freed its descriptor.
bool lastFreed = false;

bool Referenced(const RD* rd) {
  for (const RCB* c = ISAMRCBCHAIN; c != nullptr; c = c->nextRcb)
    if (c->rd == rd) return true;
  return HANDLEHOLDSRD(rd) != 0;
}

// A buffer with room for the name with a new extension of up to three
// characters, and for any full name.
std::vector<char> NameBuffer(const char* name) {
  return std::vector<char>(std::max(NAMEBUFSIZE, std::strlen(name) + 5), '\0');
}

// Reads a header from a handle the caller opened; the handle is closed
// again when the read refuses the file or unwinds.
RD* ReadOrClose(std::int16_t handle, const char* name, PXCODE* code) {
  RD* rd = nullptr;
  try {
    rd = READRD(handle, name, code);
  } catch (...) {
    OSCLOSE(handle);
    throw;
  }
  if (rd == nullptr) OSCLOSE(handle);
  return rd;
}

// Closes the descriptor's file and frees it; for a load that went wrong.
void Discard(RD* rd) {
  CLOSEFILE(rd);
  RDFREE(rd);
}

// Reads the table's primary index from the file open as `handle` and
// checks its stamp against the table's change counter; 1 when it is
// attached. The handle is closed when the index is refused.
bool AttachOpenedIndex(RD* rd, std::int16_t handle, const char* name) {
  PXCODE code = 0;
  RD* index = ReadOrClose(handle, name, &code);
  if (index == nullptr || ISINDEX(index) == 0) {
    // A header that is a table's, not an index's, is no index either.
    if (index != nullptr) Discard(index);
    REGFINDCODE = PXERR_PRIMARYCORRUPTED;
    return false;
  }
  if (tableVersion(index) == XIVERSION(changeCount(rd))) {
    rd->indexRd = index;
    return true;
  }
  bool sameSort = sortOrder(index) == sortOrder(rd) && sortOrder(rd) == SORTSIG;
  REGFINDCODE = sameSort ? PXERR_PRIMARYOUTOFDATE : PXERR_SORTDIFFERENT;
  Discard(index);
  return false;
}

// Opens and reads the table's primary index; 1 when it is attached.
bool AttachIndex(RD* rd) {
  std::array<char, NAMEBUFSIZE> xname{};
  MAKEXNAME(xname.data(), rd);
  std::int16_t handle = 0;
  PXCODE code = OSOPENRW(xname.data(), OSDENYNONE, &handle);
  if (code != 0) {
    REGFINDCODE = code;
    return false;
  }
  return AttachOpenedIndex(rd, handle, xname.data());
}

// Releases a table's primary index, only when the table itself is free to
// go: a table still in use must keep its index.
void ReleaseIndex(RD* rd) {
  if (ISINDEXED(rd) == 0 || rd->indexRd == nullptr || Referenced(rd)) return;
  RFREE(rd->indexRd);
  if (lastFreed) rd->indexRd = nullptr;
}

void FlushAndReleaseIndex(RD* rd) {
  if (ISINDEXED(rd) == 0 || rd->indexRd == nullptr) return;
  RFLUSH(rd->indexRd);
  ReleaseIndex(rd);
}

// An attach of the index, but a raise on the way (no memory, a failed read
// of the index) takes the table's descriptor and its handle with it:
// nothing of a failed load may stay behind.
template <typename Attach>
bool AttachOrDiscard(RD* rd, Attach&& attach) {
  try {
    return attach(rd);
  } catch (...) {
    OSCLOSE(rd->fileHandle);
    RDFREE(rd);
    throw;
  }
}

// A host path in engine memory, released unless a descriptor takes it.
struct HostPathCopy {
  char* path = nullptr;
  explicit HostPathCopy(const std::string& from) {
    // A path the host opened is below its path limit, far below this one.
    if (from.size() >= UINT16_MAX) PXERROR(PXERR_TABLENOTFOUND);
    path = static_cast<char*>(MALLOC1(static_cast<std::uint16_t>(from.size() + 1)));
    std::memcpy(path, from.c_str(), from.size() + 1);
  }
  ~HostPathCopy() { FREE1(path); }
  HostPathCopy(const HostPathCopy&) = delete;
  HostPathCopy& operator=(const HostPathCopy&) = delete;
  char* release() {
    char* p = path;
    path = nullptr;
    return p;
  }
};

// The name a descriptor opened by host path carries in its name area:
// "c:" and the absolute path, cut so that the table's name with the
// extension DB put in its place (as table open makes it) still fits a full
// name. The drive and the leading slash make it absolute to the names
// layer, which then joins nothing to it; the slashes keep it apart from
// every DOS full name (which has none), so that no lookup by a DOS name
// finds it. It names the file for nothing else: the file is reopened by
// its host path.
std::string HostLabel(const std::string& absolute) {
  constexpr std::size_t kRoomForDB = 3;  // ".DB" after a name without a dot
  std::string label = "c:" + absolute;
  if (label.size() > FULLNAMESIZE - 1 - kRoomForDB) label.resize(FULLNAMESIZE - 1 - kRoomForDB);
  return label;
}

// The primary index beside a keyed table opened by host path, read only.
// A missing one answers true with *missing set; the table is then read in
// record order. Several that could be it, none named as the table is,
// refuse the open as a name that picks out no one file: reading such a
// table unkeyed would pass over the index it has.
bool AttachHostIndex(RD* rd, std::int16_t* missing) {
  std::string sibling;
  std::int16_t handle = 0;
  PXCODE code = PXERR_FILENOTFOUND;
  std::int16_t found = OSHOSTSIBLING(rd->hostPath, PXE, &sibling);
  if (found < 0) {
    REGFINDCODE = PXERR_INVALIDFILENAME;
    return false;
  }
  if (found != 0) {
    HostPathCopy path(sibling);
    code = OSOPENREAD(sibling.c_str(), &handle);
    if (code == 0) {
      if (!AttachOpenedIndex(rd, handle, HostLabel(sibling).c_str())) return false;
      rd->indexRd->hostPath = path.release();
      return true;
    }
  }
  if (code != PXERR_FILENOTFOUND) {
    REGFINDCODE = code;
    return false;
  }
  *missing = 1;
  return true;
}

bool OnChain(const RD* rd) {
  for (const RD* p = ISAMRDCHAIN; p != nullptr; p = p->nextRd)
    if (p == rd) return true;
  return false;
}

}  // namespace

RD* FNDREL(const char* name) {
  std::vector<char> full = NameBuffer(name);
  CHGEXTDB(full.data(), name);
  return RFIND(full.data());
}

RD* STUB_REGFINDREL(const char* name, std::int16_t lockMode) {
  if (PTR_REGFINDREL != nullptr) return PTR_REGFINDREL(name, lockMode);
  return FNDREL(name);
}

RD* RFIND(const char* fullName) {
  if (RD* found = INRDCHAIN(fullName)) return found;
  std::int16_t handle = 0;
  if (OSOPENRW(fullName, OSDENYNONE, &handle) != 0) {
    REGFINDCODE = PXERR_TABLENOTFOUND;
    return nullptr;
  }
  return RFIND1(handle, fullName);
}

RD* RFIND1(std::int16_t handle, const char* fullName) {
  PXCODE code = 0;
  RD* rd = ReadOrClose(handle, fullName, &code);
  if (rd == nullptr) {
    REGFINDCODE = code;
    return nullptr;
  }
  // A primary index is no table: it has no field names, and it could never
  // go on the chain that finds and releases it.
  if (numFields(rd) == 0 || ISINDEX(rd) != 0) {
    Discard(rd);
    REGFINDCODE = PXERR_TABLECORRUPTED;
    return nullptr;
  }
  if (ISINDEXED(rd) != 0 && !AttachOrDiscard(rd, AttachIndex)) {
    if (REGFINDCODE != PXERR_FILENOTFOUND) {
      Discard(rd);
      return nullptr;
    }
    // No index file: the table is used as an unkeyed one from now on.
    setFileType(rd, FILE_UNKEYED);
    setNumKeyFields(rd, 0);
  }
  LINKRD(rd);
  return rd;
}

RD* RFINDHOST(const char* hostPath, std::int16_t* indexMissing) {
  *indexMissing = 0;
  std::string absolute;
  if (OSHOSTABSOLUTE(hostPath, &absolute) != 0) {
    REGFINDCODE = PXERR_TABLENOTFOUND;
    return nullptr;
  }
  HostPathCopy path(absolute);
  std::int16_t handle = 0;
  if (OSOPENREAD(absolute.c_str(), &handle) != 0) {
    REGFINDCODE = PXERR_TABLENOTFOUND;
    return nullptr;
  }
  PXCODE code = 0;
  RD* rd = ReadOrClose(handle, HostLabel(absolute).c_str(), &code);
  if (rd == nullptr) {
    REGFINDCODE = code;
    return nullptr;
  }
  rd->hostPath = path.release();
  if (numFields(rd) == 0 || ISINDEX(rd) != 0) {
    Discard(rd);
    REGFINDCODE = PXERR_TABLECORRUPTED;
    return nullptr;
  }
  auto attach = [indexMissing](RD* table) { return AttachHostIndex(table, indexMissing); };
  if (fileType(rd) == FILE_KEYED && !AttachOrDiscard(rd, attach)) {
    Discard(rd);
    return nullptr;
  }
  // Without its index (a keyed table whose index is missing, or a secondary
  // index's table, whose own index is not looked for) the file is read in
  // record order; its header's key count stays for the client to ask.
  if (ISINDEXED(rd) != 0 && rd->indexRd == nullptr) setFileType(rd, FILE_UNKEYED);
  LINKRD(rd);
  return rd;
}

RD* ISONCHAIN(const char* name) {
  std::vector<char> full = NameBuffer(name);
  CHGEXTDB(full.data(), name);
  REALNAME(full.data(), full.data());
  return INRDCHAIN(full.data());
}

void LINKRD(RD* rd) { LINKCURRRDCHAIN(rd); }

void SAVEALL() {
  for (RD* p = ISAMRDCHAIN; p != nullptr; p = p->nextRd) RSAVE(p);
}

void CLOSEALL() {
  for (RD* p = ISAMRDCHAIN; p != nullptr; p = p->nextRd) {
    CLOSEFILE(p);
    if (p->indexRd != nullptr) CLOSEFILE(p->indexRd);
  }
}

void RFREE(RD* rd) {
  lastFreed = false;
  if (Referenced(rd)) return;
  UNLINKCURRRDCHAIN(rd);
  if (DROPPEDRD == rd) DROPPEDRD = nullptr;
  // Nothing could close a freed descriptor's file later, so a handle still
  // open goes back to the budget here.
  if (rd->fileHandle > 0) OSCLOSE(rd->fileHandle);
  RDFREE(rd);
  lastFreed = true;
}

void RFREE1(RD* rd) {
  ReleaseIndex(rd);
  RFREE(rd);
}

void RFORGET(RD* rd) {
  RSAVE(rd);
  RFORGETNOSAVE(rd);
}

void RFORGETNOSAVE(RD* rd) {
  FlushAndReleaseIndex(rd);
  RD* p = ISAMRDCHAIN;
  while (p != nullptr) {
    if (ISSXOF(p, rd) == 0) {
      p = p->nextRd;
      continue;
    }
    FlushAndReleaseIndex(p);
    RFLUSH(p);
    RFREE(p);
    // A freed entry changed the chain: walk it again from the head.
    p = lastFreed ? ISAMRDCHAIN : p->nextRd;
  }
  RFLUSH(rd);
  RFREE(rd);
}

void RFORGALL() {
  // Forgetting a table also frees its secondary indexes, which may be the
  // entries that follow it: each entry is checked to be still there.
  std::vector<RD*> entries;
  for (RD* p = ISAMRDCHAIN; p != nullptr; p = p->nextRd) entries.push_back(p);
  PXCODE first = 0;
  for (RD* rd : entries) {
    if (!OnChain(rd) || EXCONTAIN([rd] { RFORGET(rd); }) == 0) continue;
    // What could not be saved is lost either way; the descriptor and the
    // ones after it are still released.
    if (first == 0) first = PX_ERROR_CODE;
    if (OnChain(rd)) RFORGETNOSAVE(rd);
  }
  if (first != 0) PX_ERROR_CODE = first;
}

void RKILL(RD* rd) {
  RFLUSH(rd);
  if (ISINDEXED(rd) != 0 && rd->indexRd != nullptr && !Referenced(rd)) {
    RKILL(rd->indexRd);
    if (lastFreed) rd->indexRd = nullptr;
  }
  CLOSEFILE(rd);
  if (rd->fileHandle != -1) UNLINK2(RFILENAME(rd));
  RFREE(rd);
}
