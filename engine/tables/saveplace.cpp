/*
 * Saves and restores a cursor's position through one static record, so a second save overwrites
 * the first and saves cannot be nested.
 */
#include "engine/tables/saveplace.h"

#include "engine/catalogue/rcb.h"
#include "engine/storage/blockpool.h"

namespace {

// The engine's one saved cursor place.
struct SavedPlace {
  std::uint16_t block;
  std::uint16_t offset;
  std::int32_t recNum;
  std::uint16_t chainPos;
};
SavedPlace savedPlace{};

}  // namespace

void SAVEPLACE(RCB* cursor, std::int16_t save) {
  if (save != 0) {
    savedPlace.block = BLOCKNUM(cursor);
    savedPlace.offset = static_cast<std::uint16_t>(cursor->currRec - cursor->firstRec);
    savedPlace.recNum = cursor->recNum;
    savedPlace.chainPos = cursor->chainPos;
    return;
  }
  GETBLOCK(cursor, savedPlace.block, 0);
  // Rebuilt from firstRec after the block is loaded, so the position holds even if the block's
  // records now start elsewhere.
  cursor->currRec = cursor->firstRec + savedPlace.offset;
  cursor->recNum = savedPlace.recNum;
  cursor->chainPos = savedPlace.chainPos;
}
