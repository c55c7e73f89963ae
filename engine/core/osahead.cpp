// The read-ahead buffer of the OS layer: positions are kept here while a
// file is followed, reads go to the host by position (pread), and the
// host's own file position is brought up to date only when the file is
// dropped.
#include "engine/core/osahead.h"

#include <array>
#include <cstring>

#include "platform/platform.h"

namespace {

std::array<std::uint8_t, OSAHEADSIZE> gAhead;
std::int16_t gHandle = 0;     // the file followed; 0 for none
std::int64_t gPos = 0;        // its position
std::int64_t gStart = 0;      // gAhead holds the bytes from here on ...
std::size_t gLength = 0;      // ... this many
std::int64_t gLastEnd = -1;   // where the last read of the file ended

bool Holds(std::int64_t pos, std::size_t n) {
  return gLength != 0 && pos >= gStart && pos + static_cast<std::int64_t>(n) <= gStart + static_cast<std::int64_t>(gLength);
}

}  // namespace

std::int16_t OSAHEADSEEK(std::int16_t handle, std::int32_t position, std::int32_t* newPosition) {
  if (handle != gHandle || handle == 0 || position < 0) {
    OSAHEADDROP();
    return 0;
  }
  gPos = position;
  // A seek elsewhere in the file drops what was read ahead.
  if (!Holds(gPos, 0)) gLength = 0;
  *newPosition = position;
  return 1;
}

void OSAHEADFOLLOW(std::int16_t handle, std::int32_t position) {
  gHandle = handle;
  gPos = position;
  gLength = 0;
  gLastEnd = -1;
}

std::int16_t OSAHEADREAD(std::int16_t handle, void* buf, std::uint16_t n, std::uint16_t* count,
                         int* dosError) {
  if (handle != gHandle || handle == 0) return 0;
  *dosError = 0;
  *count = 0;
  std::size_t got = 0;
  bool filled = false;
  if (!Holds(gPos, n) && gPos == gLastEnd && n <= OSAHEADSIZE) {
    // A read in order: the buffer is filled from here. Fewer bytes than
    // asked for mean the file ends there.
    gLength = 0;
    *dosError = PlatReadAt(handle, static_cast<std::uint64_t>(gPos), gAhead.data(), gAhead.size(), &got);
    if (*dosError != 0) return 1;
    gStart = gPos;
    gLength = got;
    filled = true;
  }
  if (filled && gLength < n) {
    got = gLength;  // the end of the file, just met
    std::memcpy(buf, gAhead.data(), got);
  } else if (Holds(gPos, n)) {
    got = n;
    std::memcpy(buf, gAhead.data() + (gPos - gStart), got);
  } else {
    *dosError = PlatReadAt(handle, static_cast<std::uint64_t>(gPos), buf, n, &got);
    if (*dosError != 0) return 1;
  }
  gPos += static_cast<std::int64_t>(got);
  gLastEnd = gPos;
  *count = static_cast<std::uint16_t>(got);
  return 1;
}

void OSAHEADDROP() {
  if (gHandle != 0) {
    std::int64_t pos = 0;
    // The host's position was left behind by the reads made here.
    (void)PlatSeek(gHandle, gPos, 0, &pos);
  }
  gHandle = 0;
  gLength = 0;
  gLastEnd = -1;
}

void OSAHEADCLOSE(std::int16_t handle) {
  if (handle != gHandle) return;
  gHandle = 0;
  gLength = 0;
  gLastEnd = -1;
}
