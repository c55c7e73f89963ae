// Table open and close, the handle list, closing all tables, the sync
// routines.
#include "engine/tablecalls/tblopen.h"

#include <array>
#include <cstring>

#include "engine/catalogue/chains.h"
#include "engine/core/upcalls.h"
#include "engine/tables/descriptor.h"
#include "engine/tables/handles.h"
#include "engine/catalogue/names.h"
#include "engine/catalogue/rcb.h"
#include "engine/catalogue/rdquery.h"
#include "engine/tables/tblcheck.h"
#include "engine/core/byteorder.h"
#include "engine/core/errors.h"
#include "engine/core/exstack.h"
#include "engine/core/frame.h"
#include "engine/core/hooks.h"
#include "engine/core/memory.h"
#include "engine/core/oslayer.h"
#include "engine/core/state.h"
#include "engine/records/cursor.h"
#include "engine/records/cursorsave.h"
#include "engine/records/recbuf.h"
#include "engine/storage/blockpool.h"
#include "engine/storage/rd.h"

namespace {

std::int16_t FirstFreeSlot() {
  for (std::int16_t slot = 0; slot < MAXTABLES; ++slot)
    if (FHNDLLIST[slot].rd == nullptr) return slot;
  return -1;
}

// Loads every file beside the table named like it with an extension the
// pattern X?? matches; a secondary index that is stale, or a file that is
// no index of this table, is forgotten again.
void LoadSecondaryIndexes(RD* table) {
  std::array<char, NAMEBUFSIZE> pattern{};
  CHGEXT(pattern.data(), RFILENAME(table), "X??");
  std::array<char, NAMEBUFSIZE> dir{};
  EXTRACTDIR(dir.data(), pattern.data());
  OSSEARCH search{};
  for (std::int16_t more = OSDIRFIRST(pattern.data(), &search); more == 0; more = OSDIRNEXT(&search)) {
    std::array<char, OSNAMESIZE> found{};
    OSCURRFILE(&search, found.data());
    std::array<char, NAMEBUFSIZE + OSNAMESIZE> full{};
    std::strcpy(full.data(), dir.data());
    std::strcat(full.data(), found.data());
    REALNAME(full.data(), full.data());
    RD* sx = RFIND(full.data());
    if (sx != nullptr && (ISSXOF(sx, table) == 0 || !SXCURRENT(sx, table))) RFORGET(sx);
  }
}

// ROPENSX: the cursors of a keyed table's maintained secondary indexes,
// each before its first record, at the front of the table cursor's list.
void OpenSecondaryCursors(RCB* cursor) {
  RD* table = cursor->rd;
  // A read-only table is read in record order or by its primary index: its
  // secondary indexes are never loaded, nor opened to be kept up to date.
  if (fileType(table) != FILE_KEYED || RDREADONLY(table)) return;
  LoadSecondaryIndexes(table);
  bool any = false;
  for (RD* sx = ISAMRDCHAIN; sx != nullptr; sx = sx->nextRd) {
    if (fileType(sx) != FILE_SXMAINTAINED || ISSXOF(sx, table) == 0) continue;
    RCB* sxCursor = ROPEN(sx);
    sxCursor->sxRcb = cursor->sxRcb;
    cursor->sxRcb = sxCursor;
    DTOFIRST(sxCursor);
    any = true;
  }
  if (any) cursor->keyBuf = static_cast<std::uint8_t*>(MALLOC1(static_cast<std::uint16_t>(cursor->keySize + 255)));
}

// RCLOSESX: the secondary-index cursors of a table cursor and its key buffer.
void CloseSecondaryCursors(RCB* cursor) {
  while (RCB* sxCursor = cursor->sxRcb) {
    cursor->sxRcb = sxCursor->sxRcb;
    RCLOSE(sxCursor);
  }
  FREE1ANDNULL(&cursor->keyBuf);
}

void CloseCursor(RCB* cursor) {
  CloseSecondaryCursors(cursor);
  RCLOSE(cursor);
}

// The last block is brought into the pool by a cursor of its own. Only
// the block is wanted, not a record number, which a damaged count may
// leave without one: the open goes on, and a step that counts meets it.
void LoadExtraBlock(RD* rd) {
  STUB_BEGLOCKSEQ("LoadExtraBlock");
  RCB* extra = ROPEN(rd);
  try {
    TOLAST(extra);
  } catch (...) {
    if (ISAM_STATE == ISAM_RUNNING) RCLOSE(extra);
    throw;
  }
  RCLOSE(extra);
  STUB_ENDLOCKSEQ("LoadExtraBlock");
}

struct OpenedCursor {
  RCB* cursor = nullptr;
  std::uint16_t imAreaNum = 0;
  std::int16_t imAreaData = 0;
  std::uint16_t shared = 0;
};

// The open's cursor for the new handle, once the checks have passed and
// a slot is taken: placed on record 1.
void OpenHandleCursor(RD* rd, OpenedCursor* opened) {
  STUB_BEGLOCKSEQ("addtbl");
  STUB_FORCELOCKOPEN(rd);
  STUB_CHECKOBSOLETE(rd);
  opened->cursor = ROPEN(rd);
  ADDTBLRCB = opened->cursor;
  DTOFIRST(opened->cursor);
  ADDTBLRCB = nullptr;
  if (ISINDEXED(rd) == 0) {
    opened->imAreaNum = static_cast<std::uint16_t>(STUB_INITIMAREA(rd, &opened->imAreaData));
  } else {
    SXCURSORSAVE(opened->cursor);
  }
  opened->shared = (opened->imAreaNum != 0 || STUB_ISSHARE(rd) != 0) ? 1 : 0;
  STUB_ENDLOCKSEQ("addtbl");
  CURRRCB = opened->cursor;
}

void FillEntry(TBUF* entry, RD* rd, const OpenedCursor& opened, PXINT16 indexId,
               PXINT16 saveEveryChange) {
  std::array<char, NAMEBUFSIZE> name{};
  CHGEXTDB(name.data(), RFILENAME(rd));
  REALNAME(name.data(), name.data());
  // Both blocks are had before the entry is touched: a slot is either
  // free or whole.
  std::uint8_t* bits = SXALLOC(numFields(rd));
  char* fullName = nullptr;
  try {
    fullName = static_cast<char*>(MALLOC1(TBUFNAMESIZE));
  } catch (...) {
    FREE1(bits);
    throw;
  }
  std::memcpy(fullName, name.data(), TBUFNAMESIZE - 1);
  fullName[TBUFNAMESIZE - 1] = '\0';
  *entry = TBUF{};
  entry->fullName = fullName;
  entry->rd = rd;
  entry->rcb = opened.cursor;
  entry->imAreaNum = opened.imAreaNum;
  entry->imAreaData = static_cast<std::uint32_t>(opened.imAreaData);
  entry->shared = opened.shared;
  entry->sxBits = bits;
  entry->saveEveryChange = static_cast<std::uint16_t>(saveEveryChange);
  entry->syncRoutine = ISINDEXED(rd) != 0 ? FNSYNCINDEX : FNSYNCHEAP;
  entry->indexId = static_cast<std::uint16_t>(indexId);
  if (indexId != 0) entry->syncRoutine = FNSYNCSECINDEX;
}

void MarkOutOfSync(RCB* cursor) {
  if (cursor != nullptr) MARKLOSTBLOCK(cursor);
}

// The block-end pointer from the block's header, after a change inside
// the block. A cursor without a block has nothing to refresh and finds
// its place again instead.
bool RefreshBlockEnd(RCB* cursor) {
  if (cursor->block == nullptr) {
    MARKLOSTBLOCK(cursor);
    return false;
  }
  auto lastOffset = static_cast<std::int16_t>(GETLE16(cursor->block + BLK_LASTOFFSET));
  cursor->lastRec = cursor->firstRec + lastOffset;
  return true;
}

}  // namespace

void INITFHLIST() {
  FHNDLLIST = static_cast<TBUF*>(CALLOC1(static_cast<std::uint16_t>(MAXTABLES), sizeof(TBUF)));
}

void EXITFHLIST() { FREE1ANDNULL(&FHNDLLIST); }

void TBLCLOSEALL() {
  // Each table is closed behind a catch point of its own, so that a
  // write-back that fails for one leaves none of the others open. A halt
  // on the way releases the handle list itself.
  PXCODE first = 0;
  for (std::int16_t slot = 0; FHNDLLIST != nullptr && slot < MAXTABLES; ++slot) {
    if (FHNDLLIST[slot].rd == nullptr) continue;
    (void)EXCONTAIN([slot] { INTPXCLOSE(static_cast<TABLEHANDLE>(slot + 1), 1); });
    if (first == 0) first = PX_ERROR_CODE;
  }
  if (first != 0) PX_ERROR_CODE = first;
}

namespace {

// The open on the descriptor the checks gave: a handle slot, its cursor,
// the secondary cursors, the last block, the entry.
void OpenOnDescriptor(RD* rd, TABLEHANDLE* th, PXINT16 indexId, PXINT16 saveEveryChange,
                      OpenedCursor* opened) {
  std::int16_t slot = FirstFreeSlot();
  if (slot < 0) {
    SETPXERROR(PXERR_OUTOFTABLEHANDLES);
    return;
  }
  *th = static_cast<TABLEHANDLE>(slot + 1);
  CURRRD = rd;
  CURRBHNDL = slot;
  OpenHandleCursor(rd, opened);
  if (PX_ERROR_CODE != 0) return;
  // A table counted empty holds nothing in its chain; were its block to
  // hold records, every record call would pass them over unseen.
  if (numRecords(rd) == 0 && ATTABLEEND(opened->cursor) == 0) PXERROR(PXERR_TABLECORRUPTED);
  OpenSecondaryCursors(opened->cursor);
  LoadExtraBlock(rd);
  if (PX_ERROR_CODE != 0) return;
  FillEntry(&FHNDLLIST[slot], rd, *opened, indexId, saveEveryChange);
  STUB_LCKTBLFIND(*th);
}

// After a failed open: a halt has already released every cursor;
// otherwise the cursor of the failed open goes, and the slot stays free.
bool AbandonOpen(const OpenedCursor& opened) {
  if (ISAM_STATE != ISAM_RUNNING) return false;
  if (ADDTBLRCB == opened.cursor) ADDTBLRCB = nullptr;
  if (opened.cursor != nullptr) CloseCursor(opened.cursor);
  return true;
}

}  // namespace

PXCODE INTPXOPEN(char* name, TABLEHANDLE* th, PXINT16 indexId, PXINT16 saveEveryChange) {
  std::array<char, NAMEBUFSIZE> fullName{};
  RD* rd = nullptr;
  bool checked = false;
  OpenedCursor opened;
  CATCHPOINT local{};
  PUSHEX(&local);
  (void)EXTRY(local, [&] {
    if (!CKTBLOP(name, fullName.data(), &rd, LOCK_OPEN, 0, 0)) return;
    checked = true;
    OpenOnDescriptor(rd, th, indexId, saveEveryChange, &opened);
  });
  if (PX_ERROR_CODE != 0 && AbandonOpen(opened) && checked) STUB_DEREGTBL(fullName.data(), LOCK_OPEN);
  POPANDRESETCURREX();
  return PX_ERROR_CODE;
}

PXCODE INTPXOPENRD(RD* rd, TABLEHANDLE* th) {
  OpenedCursor opened;
  CATCHPOINT local{};
  PUSHEX(&local);
  (void)EXTRY(local, [&] { OpenOnDescriptor(rd, th, 0, 0, &opened); });
  if (PX_ERROR_CODE != 0) AbandonOpen(opened);
  POPANDRESETCURREX();
  return PX_ERROR_CODE;
}

extern "C" PXCODE PXTBLOPEN(char* name, TABLEHANDLE* th, PXINT16 indexId, PXINT16 saveEveryChange) {
  if (INITPXIF(0)) {
    (void)EXTRY(PXCATCHPOINT, [&] {
      if (th == nullptr) {
        SETPXERROR(PXERR_INVALIDARG);
        return;
      }
      *th = 0;
      if (INTPXOPEN(name, th, indexId, saveEveryChange) != 0 || indexId == 0) return;
      TABLEHANDLE table = FINDSXMHANDLE(name, indexId);
      *th = table;
      if (table == 0 || !SETHANDLEGLOBALS(table)) return;
      TABLEHANDLE sxHandle = 0;
      if (indexId < 1 || static_cast<std::uint16_t>(indexId) > numFields(CURRRD)) {
        SETPXERROR(PXERR_INVALIDFIELDHANDLE);
      } else if (UPCALL_OPENINDEX == nullptr) {
        SETPXERROR(PXERR_SECINDEXNOTFOUND);
      } else {
        UPCALL_OPENINDEX(table, FIELDNAME(CURRRD, static_cast<std::uint16_t>(indexId)), &sxHandle);
      }
      if (PX_ERROR_CODE != 0) {
        PXCODE first = PX_ERROR_CODE;
        INTPXCLOSE(table, 0);
        PX_ERROR_CODE = first;
      } else {
        *th = sxHandle;
      }
    });
  }
  PXCODE code = EXITPXIF();
  if (code != 0 && th != nullptr) *th = 0;
  return code;
}

void FORGETREADONLY(RD* rd) {
  RFORGET(rd);
  if (CURRRD == rd) CURRRD = nullptr;
}

PXCODE INTPXCLOSE(TABLEHANDLE th, std::int16_t force) {
  FROMCLOSE = 1;
  if (ISVALIDHANDLE(th) && (force != 0 || CHKDRIVEREADY(RFILENAME(CURRRD)))) {
    TBUF* entry = CURRTBUF;
    RD* rd = CURRRD;
    if (entry->shared != 0) STUB_SYNCREC(th);
    if (ISSXHANDLE(th)) {
      SETSXINUSE(CURRBHNDL, CURRSXFLD, 0);
      if (CURRSXRCB != nullptr) SXCURSOREXIT(CURRSXRCB);
    } else {
      if (entry->indexId != 0) {
        INTPXCLOSE(SXHANDLE(th, entry->indexId), force);
        PX_ERROR_CODE = 0;
        FROMCLOSE = 1;
      }
      STUB_LCKTBLEXIT(th);
      CloseCursor(entry->rcb);
      if (encryption(rd) != 0) {
        setRightsLevel(rd, 0);
        setRightsMask(rd, 0);
      }
      std::uint16_t imArea = entry->imAreaNum;
      FREE1(entry->fullName);
      FREE1(entry->sxBits);
      *entry = TBUF{};
      // The slot is free from here on, so its buffers go now: a write-back
      // that raises must not leave them behind for the next table in the
      // slot.
      RECTBLCLOSE(th);
      if (RDREADONLY(rd)) {
        FORGETREADONLY(rd);
      } else if (force != 0 || CHKDRIVEREADY(RFILENAME(rd))) {
        RSAVE(rd);
        STUB_BEGLOCKSEQ("imret");
        STUB_DEREGTBL(RFILENAME(rd), LOCK_OPEN);
        if (imArea != 0) STUB_RMIMAREA(static_cast<std::int16_t>(imArea));
        STUB_ENDLOCKSEQ("imret");
      } else {
        RFREE1(rd);
      }
    }
  }
  FROMCLOSE = 0;
  if (PX_ERROR_CODE == PXERR_RECDELETED) PX_ERROR_CODE = 0;
  return PX_ERROR_CODE;
}

extern "C" PXCODE PXTBLCLOSE(TABLEHANDLE th) {
  return FULLFRAME(0, [th] {
    INTPXCLOSE(th, 0);
    // Closing a secondary-index handle also closes the table it was
    // opened on.
    if (ISSXHANDLE(th) && PX_ERROR_CODE == 0) INTPXCLOSE(static_cast<TABLEHANDLE>(BASEHANDLE(th)), 0);
  });
}

extern "C" PXCODE PXSAVE() {
  return FULLFRAME(0, [] { SAVEALL(); });
}

void FNSYNCINDEX(TBUF* entry, std::int16_t operation, std::int32_t recNum, std::uint16_t,
                 std::uint16_t) {
  RCB* cursor = entry->rcb;
  switch (operation) {
    case SYNC_KEYEDCHANGE: MarkOutOfSync(cursor); break;
    case SYNC_REMOVED:
    case SYNC_INSERTED:
      if (cursor->recNum < recNum) {
        RefreshBlockEnd(cursor);
      } else {
        MarkOutOfSync(cursor);
      }
      break;
    default: break;
  }
}

void FNSYNCHEAP(TBUF* entry, std::int16_t operation, std::int32_t recNum, std::uint16_t block1,
                std::uint16_t block2) {
  RCB* cursor = entry->rcb;
  if (entry->imAreaNum != 0) {
    MarkOutOfSync(cursor);
    return;
  }
  if (operation != SYNC_REMOVED && operation != SYNC_INSERTED) return;
  if (!RefreshBlockEnd(cursor)) return;
  std::uint16_t here = BLOCKNUM(cursor);
  if (operation == SYNC_REMOVED) {
    if (cursor->recNum > recNum) {
      if (here == block1) cursor->currRec -= cursor->recordSize;
      --cursor->recNum;
    } else if (cursor->recNum == recNum && NUMTUPS(cursor) == 0) {
      // The block lost its last record: stand on an existing one again.
      if (PTNEXT(cursor) != nullptr) {
        PTPREV(cursor);
      } else {
        PTPREV(cursor);
        PTNEXT(cursor);
      }
    }
  } else if (cursor->recNum >= recNum) {
    if (here == block1 || here == block2) cursor->currRec += cursor->recordSize;
    ++cursor->recNum;
  }
}

void FNSYNCSECINDEX(TBUF* entry, std::int16_t, std::int32_t, std::uint16_t, std::uint16_t) {
  MarkOutOfSync(entry->rcb);
}

void UPDATENOTIFY(std::int16_t operation, std::int32_t recNum, std::uint16_t block1,
                  std::uint16_t block2) {
  if (FHNDLLIST == nullptr) return;
  for (std::int16_t slot = 0; slot < MAXTABLES; ++slot) {
    TBUF* entry = &FHNDLLIST[slot];
    if (entry == CURRTBUF || entry->rd == nullptr || entry->rd != CURRRD) continue;
    if (entry->syncRoutine != nullptr) entry->syncRoutine(entry, operation, recNum, block1, block2);
  }
}
