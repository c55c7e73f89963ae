// engine/storage/poolslots.h: the pool's slot-group steps shared by the
// block calls of this layer; not used outside it.
//
// Calls nothing beyond the pool's own arrays (blockpool.h) and PUTBLOCK.
#pragma once

#include <cstdint>

struct RCB;

// Frees every slot of the group that starts at s, without writing it.
void CLEARGROUP(std::int16_t s);
// The clock: finds a run for a block of the cursor's file, writes back and
// clears what the run held, and records the block there pinned by the
// cursor (whose old pin is given back). -1 when no run can be had; the
// cursor is then unchanged.
std::int16_t TAKEGROUP(RCB* cursor, std::uint16_t block);
