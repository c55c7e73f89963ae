// The RLE/bit-packed hybrid at the edges of its runs and groups, against
// bytes worked out by hand, and read back by a decoder written from the
// encoding's description.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "parquet/encoding.h"

namespace {

using parquet::PutHybrid;

std::string Hex(const std::string& s) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// PutHybrid appends to a string, so the empty one made here holds the encoded runs alone and the
// tests can compare it whole.
std::string Encoded(const std::vector<std::uint32_t>& values, int width) {
  std::string out;
  PutHybrid(values.data(), values.size(), width, out);
  return out;
}

std::vector<std::uint32_t> Repeat(std::uint32_t v, std::size_t n) { return std::vector<std::uint32_t>(n, v); }

std::vector<std::uint32_t> Joined(std::vector<std::uint32_t> a, const std::vector<std::uint32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A header with its low bit clear is a run, the count above that bit: 8 values give 8 << 1 = 0x10.
// With the bit set it counts groups of eight: one group is 1 << 1 | 1 = 0x03. In the case of a run
// of nine, the first group takes the 1 and seven of the sixteen zeros, and the nine left give 9 <<
// 1 = 0x12.
TEST(ParquetHybrid, RunsAndGroupsAtTheirEdges) {
  std::vector<std::uint32_t> alternating;
  // 512 values make 64 groups, one past the limit. 63 groups still fit a one-byte header, 63 << 1
  // | 1 = 0x7f; the last group needs a header of its own, 03.
  for (int i = 0; i < 63 * 8 + 8; ++i) alternating.push_back(i % 2);
  std::string most63 = "7f" + std::string();
  // Values fill a byte from its lowest bit up, so 0, 1, 0, 1 and so on read as binary 10101010,
  // 0xaa.
  for (int i = 0; i < 63; ++i) most63 += " aa";
  most63 += " 03 aa";
  const struct {
    const char* what;
    std::vector<std::uint32_t> values;
    int width;
    std::string hex;
  } cases[] = {
      {"nothing", {}, 1, ""},
      {"eight equal values: a run", Repeat(1, 8), 1, "10 01"},
      {"seven equal values: one group, padded", Repeat(1, 7), 1, "03 7f"},
      {"one value", {1}, 1, "03 01"},
      {"a group, then a run of nine", Joined({1}, Repeat(0, 16)), 1, "03 01 12 00"},
      {"a run too short after a group joins it", Joined({1}, Repeat(0, 8)), 1, "05 01 00"},
      {"width 3: 0 to 7 packed", {0, 1, 2, 3, 4, 5, 6, 7}, 3, "03 88 c6 fa"},
      {"a run's value in two bytes", Repeat(300, 10), 9, "14 2c 01"},
      {"a run's count in two varint bytes", Repeat(0, 100), 1, "c8 01 00"},
      {"a run of the widest values", Repeat(0xffffffffu, 8), 32, "10 ff ff ff ff"},
      {"no more than 63 groups in one run", alternating, 1, most63},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(Encoded(c.values, c.width)), c.hex) << c.what;
}

// A reader of the hybrid, after the encoding's description alone.
std::vector<std::uint32_t> Decoded(const std::string& bytes, int width, std::size_t n) {
  std::vector<std::uint32_t> out;
  std::size_t at = 0;
  auto byte = [&]() { return static_cast<unsigned char>(bytes.at(at++)); };
  while (out.size() < n) {
    std::uint64_t header = 0;
    // Seven bits a byte, lowest first, the top bit set while more follow: c8 01 gives 0x48 + (1 <<
    // 7) = 200, a run of 100.
    for (int shift = 0;; shift += 7) {
      unsigned char b = byte();
      header |= std::uint64_t{b & 0x7fu} << shift;
      if ((b & 0x80) == 0) break;
    }
    if ((header & 1) == 0) {
      std::uint32_t v = 0;
      // A run's value takes whole bytes, rounded up from the width: nine bits take two, and 300 is
      // stored as 2c 01.
      for (int k = 0; k < (width + 7) / 8; ++k) v |= std::uint32_t{byte()} << (8 * k);
      out.insert(out.end(), header >> 1, v);
      continue;
    }
    std::size_t count = (header >> 1) * 8;
    // Before a byte is added fewer than 32 bits are held, so at most 39 are in use and 64 bits are
    // room enough even at width 32.
    std::uint64_t bits = 0;
    int held = 0;
    for (std::size_t i = 0; i < count; ++i) {
      while (held < width) bits |= std::uint64_t{byte()} << held, held += 8;
      // The padding of the last group is read but not kept. Leaving the loop at n values instead
      // would leave its bytes unread and fail the check of the position below.
      if (out.size() < n) out.push_back(static_cast<std::uint32_t>(bits & ((std::uint64_t{1} << width) - 1)));
      bits >>= width;
      held -= width;
    }
  }
  EXPECT_EQ(at, bytes.size()) << "bytes left after the values";
  return out;
}

TEST(ParquetHybrid, RandomRunsReadBack) {
  std::mt19937 random(7);
  for (int width : {1, 2, 5, 8, 13, 17, 32}) {
    for (int round = 0; round < 40; ++round) {
      std::vector<std::uint32_t> values;
      // Shifting a 32-bit one by 32 is undefined, so the full width has its mask written out.
      std::uint32_t mask = width == 32 ? 0xffffffffu : (1u << width) - 1;
      while (values.size() < 2000) {
        // Runs of every length around the eight that a run needs.
        values.insert(values.end(), random() % 20, random() & mask);
      }
      std::string bytes = Encoded(values, width);
      ASSERT_EQ(Decoded(bytes, width, values.size()), values) << "width " << width;
    }
  }
}

// Fifteen values are no multiple of eight, so the end of the input falls inside a group. Reading
// the bytes back as well catches a fault that both element types share.
TEST(ParquetHybrid, LevelsOfBytesEncodeAsWords) {
  std::vector<std::uint8_t> levels = {1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  std::vector<std::uint32_t> words(levels.begin(), levels.end());
  std::string a, b;
  PutHybrid(levels.data(), levels.size(), 1, a);
  PutHybrid(words.data(), words.size(), 1, b);
  EXPECT_EQ(Hex(a), Hex(b));
  EXPECT_EQ(Decoded(a, 1, levels.size()), words);
}

// A largest index of 0 still takes one bit, not none. The pairs sit on both sides of a power of
// two: 255 fits eight bits, 256 needs nine.
TEST(ParquetHybrid, BitWidthOfTheLargestIndex) {
  const std::pair<std::uint32_t, int> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {255, 8}, {256, 9},
                                                 {0xffffffffu, 32}};
  for (auto [most, width] : cases) EXPECT_EQ(parquet::BitWidth(most), width) << most;
}

}  // namespace
