// The RLE/bit-packed hybrid.
#include "parquet/encoding.h"

namespace parquet {

namespace {

// A bit-packed run holds at most this many groups of eight, so that its
// header is one byte.
constexpr std::size_t kMostGroups = 63;

template <typename T>
std::size_t RunAt(const T* v, std::size_t n, std::size_t i) {
  std::size_t j = i + 1;
  while (j < n && v[j] == v[i]) ++j;
  return j - i;
}

void PutRun(std::uint32_t value, std::size_t count, int width, std::string& out) {
  PutVarint(out, std::uint64_t{count} << 1);
  for (int b = 0; b < (width + 7) / 8; ++b) out.push_back(static_cast<char>(value >> (8 * b)));
}

// Values [0, n) of v in `groups` groups of eight, least significant bit
// first; past n, zeros.
template <typename T>
void PutPacked(const T* v, std::size_t n, std::size_t groups, int width, std::string& out) {
  PutVarint(out, (std::uint64_t{groups} << 1) | 1);
  std::uint64_t bits = 0;
  int held = 0;
  for (std::size_t i = 0; i < groups * 8; ++i) {
    std::uint64_t value = i < n ? static_cast<std::uint64_t>(v[i]) : 0;
    bits |= value << held;
    held += width;
    while (held >= 8) {
      out.push_back(static_cast<char>(bits));
      bits >>= 8;
      held -= 8;
    }
  }
}

template <typename T>
void Hybrid(const T* v, std::size_t n, int width, std::string& out) {
  std::size_t i = 0;
  while (i < n) {
    std::size_t run = RunAt(v, n, i);
    if (run >= 8) {
      PutRun(static_cast<std::uint32_t>(v[i]), run, width, out);
      i += run;
      continue;
    }
    // Groups of eight until a run worth its own header starts.
    std::size_t start = i;
    std::size_t groups = 0;
    do {
      i += 8;
      ++groups;
    } while (i < n && groups < kMostGroups && RunAt(v, n, i) < 8);
    if (i > n) i = n;
    PutPacked(v + start, i - start, groups, width, out);
  }
}

}  // namespace

int BitWidth(std::uint32_t most) {
  int width = 1;
  while (width < 32 && (most >> width) != 0) ++width;
  return width;
}

void PutHybrid(const std::uint8_t* values, std::size_t n, int width, std::string& out) {
  Hybrid(values, n, width, out);
}

void PutHybrid(const std::uint32_t* values, std::size_t n, int width, std::string& out) {
  Hybrid(values, n, width, out);
}

}  // namespace parquet
