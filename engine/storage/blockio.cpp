// Moving blocks between the pool and the file (SEEKBLOCK, READBLOCK,
// WRITEBLOCK, PUTBLOCK) and the file's handle (OPENFILE, CLOSEFILE).
#include "engine/core/errors.h"
#include "engine/core/hooks.h"
#include "engine/core/oshost.h"
#include "engine/core/oslayer.h"
#include "engine/storage/blockpool.h"
#include "engine/storage/rd.h"

namespace {

std::int32_t BlockPlace(const RD* rd, std::uint16_t block) {
  return static_cast<std::int32_t>(headerSize(rd)) +
         (static_cast<std::int32_t>(block) - 1) * static_cast<std::int32_t>(BLOCKSIZE(rd));
}

// A write of this file failed: the file is marked, so that neither blocks
// nor the header of it are written again, and the call's internal code
// tells why. Nothing is raised: the eviction in progress goes on.
void MarkWriteFailed(RD* rd) {
  PXCODE why = HW_ERROR_CODE != 0 ? HW_ERROR_CODE : PXERR_OUTOFDISK;
  INT_ERROR_CODE = why;
  setWriteFailed(rd, static_cast<std::uint8_t>(why));
}

}  // namespace

std::int16_t SEEKBLOCK(std::int16_t slot) {
  RD* rd = BRD[slot];
  std::int32_t place = BlockPlace(rd, BNUM[slot]);
  return LSEEK2(rd->fileHandle, place) == place ? 1 : 0;
}

std::uint16_t READBLOCK(std::int16_t slot) {
  if (SEEKBLOCK(slot) == 0) return 0;
  RD* rd = BRD[slot];
  return READ1(rd->fileHandle, SWAPBUF[slot], BLOCKSIZE(rd));
}

std::int16_t WRITEBLOCK(std::int16_t slot) {
  if (SEEKBLOCK(slot) == 0) return 0;
  RD* rd = BRD[slot];
  std::uint16_t size = BLOCKSIZE(rd);
  return WRITENC(rd->fileHandle, SWAPBUF[slot], size) == size ? 1 : 0;
}

void PUTBLOCK(std::int16_t slot) {
  RD* rd = BRD[slot];
  if ((BSTAT[slot] & BSTAT_DIRTY) == 0 || rd == nullptr || writeFailed(rd) != 0 || RDREADONLY(rd)) return;
  std::uint16_t block = BNUM[slot];
  // Blocks new to the file go out in block-number order, so that the file
  // never has a hole: every unwritten block before this one goes first.
  std::uint16_t written = writtenBlocks(rd);
  for (std::uint32_t b = written + 1u; b < block; ++b) {
    std::int16_t earlier = SWAPPEDIN(rd, static_cast<std::uint16_t>(b));
    if (earlier < 0) INTERNERR(203);
    PUTBLOCK(earlier);
  }
  OPENFILE(rd);
  bool enciphered = encryption(rd) != 0;
  std::uint16_t size = BLOCKSIZE(rd);
  if (enciphered) STUB_RCRYPT(rd, SWAPBUF[slot], size);
  std::int16_t ok = WRITEBLOCK(slot);
  if (enciphered) STUB_RCRYPT(rd, SWAPBUF[slot], size);
  if (ok == 0) {
    MarkWriteFailed(rd);
    return;
  }
  BSTAT[slot] = 0;
  if (block > writtenBlocks(rd)) setWrittenBlocks(rd, block);
}

void OPENFILE(RD* rd) {
  if (RDREADONLY(rd)) {
    if (rd->fileHandle == 0) rd->fileHandle = OPENREAD1(rd->hostPath);
    return;
  }
  if (rd->fileHandle == 0) {
    rd->fileHandle = OPEN1(RDNAME(rd, 0), OSDENYNONE);
  } else if (rd->fileHandle == -1) {
    rd->fileHandle = CREAT1(RDNAME(rd, 0));
    WRITERD(rd);
    if (STUB_ISSHARE(rd) != 0) {
      CLOSE1(rd->fileHandle);
      rd->fileHandle = 0;
      rd->fileHandle = OPEN1(RDNAME(rd, 0), OSDENYNONE);
    }
  }
}

void CLOSEFILE(RD* rd) {
  if (rd->fileHandle == 0 || rd->fileHandle == -1) return;
  PXCODE code = OSCLOSE(rd->fileHandle);
  rd->fileHandle = 0;
  // 133: the handle was already gone, which is what closing wants.
  if (code != 0 && code != 133) PXERROR(code);
}
