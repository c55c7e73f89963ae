// The stored forms of numbers and day numbers: exact bytes at the boundaries,
// the round trip, the byte order that the key comparison relies on, and
// agreement with the fixture writer's own encoder.
#include "engine/records/encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/pxwriter.h"

namespace {

template <std::size_t N>
std::string Hex(const std::array<std::uint8_t, N>& bytes) {
  // Each byte gives its high and then its low digit, so 0x80, 0x0B becomes "80 0B", the form used
  // in the tables below.
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

template <std::size_t N>
std::string AsString(const std::array<std::uint8_t, N>& bytes) {
  // The explicit length keeps zero bytes in the string. std::string compares its characters as
  // unsigned, so less-than on the results is plain byte order.
  return std::string(reinterpret_cast<const char*>(bytes.data()), N);
}

TEST(Encoding, ShortsAtTheBoundaries) {
  // A short is stored with 0x8000 added, high byte first: 256 becomes 0x8100. The lowest value,
  // -32768, thus gets two zero bytes, the same as a blank field.
  static const struct {
    std::int16_t value;
    const char* hex;
  } cases[] = {{0, "80 00"}, {1, "80 01"}, {-1, "7F FF"}, {255, "80 FF"}, {256, "81 00"},
               {32767, "FF FF"}, {-32767, "00 01"}, {-32768, "00 00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::array<std::uint8_t, 2> b{};
    SHENCODE(b, c.value);
    EXPECT_EQ(Hex(b), c.hex);
    EXPECT_EQ(SHDECODE(b), c.value);
  }
}

TEST(Encoding, LongsAtTheBoundaries) {
  // The same scheme in four bytes: 727658 is 0x000B1A6A, and turning the sign bit gives 80 0B 1A
  // 6A.
  static const struct {
    std::int32_t value;
    const char* hex;
  } cases[] = {{0, "80 00 00 00"},
               {1, "80 00 00 01"},
               {-1, "7F FF FF FF"},
               {727658, "80 0B 1A 6A"},  // 5 April 1993
               {65536, "80 01 00 00"},
               {std::numeric_limits<std::int32_t>::max(), "FF FF FF FF"},
               {std::numeric_limits<std::int32_t>::min(), "00 00 00 00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::array<std::uint8_t, 4> b{};
    LOENCODE(b, c.value);
    EXPECT_EQ(Hex(b), c.hex);
    EXPECT_EQ(LODECODE(b), c.value);
  }
}

TEST(Encoding, DoublesAndTheirSpecialValues) {
  // A value that is not negative gets its sign bit set, and a negative one has all its bits
  // turned. So 12.5, in bits 40 29 and zeros, is stored as C0 29, and -12.5, C0 29 and zeros, as
  // 3F D6 followed by FF bytes.
  static const struct {
    double value;
    const char* hex;
  } cases[] = {{12.5, "C0 29 00 00 00 00 00 00"},
               {-12.5, "3F D6 FF FF FF FF FF FF"},
               {0.0, "80 00 00 00 00 00 00 00"},
               {1.0, "BF F0 00 00 00 00 00 00"},
               {-1.0, "40 0F FF FF FF FF FF FF"},
               {std::numeric_limits<double>::infinity(), "FF F0 00 00 00 00 00 00"},
               {-std::numeric_limits<double>::infinity(), "00 0F FF FF FF FF FF FF"},
               {std::numeric_limits<double>::denorm_min(), "80 00 00 00 00 00 00 01"},
               {-std::numeric_limits<double>::denorm_min(), "7F FF FF FF FF FF FF FE"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::array<std::uint8_t, 8> b{};
    FLENCODE(b, c.value);
    EXPECT_EQ(Hex(b), c.hex);
    EXPECT_EQ(FLDECODE(b), c.value);
  }
  // Negative zero is not negative: it is stored as zero and reads back as +0.
  std::array<std::uint8_t, 8> b{};
  FLENCODE(b, -0.0);
  EXPECT_EQ(Hex(b), "80 00 00 00 00 00 00 00");
  // Zero and negative zero compare equal, so only the sign bit can tell them apart.
  EXPECT_FALSE(std::signbit(FLDECODE(b)));
}

TEST(Encoding, BlankBytesDecodeToTheirOwnValues) {
  const std::array<std::uint8_t, 8> zeros{};
  double blank = FLDECODE(zeros);
  std::uint64_t bits = 0;
  // The blank double is a NaN, which is unequal even to itself, so it has to be compared by its
  // bits.
  std::memcpy(&bits, &blank, sizeof bits);
  EXPECT_EQ(bits, ~std::uint64_t{0});
  EXPECT_EQ(SHDECODE(std::span<const std::uint8_t, 2>(zeros.data(), 2)), -32768);
  EXPECT_EQ(LODECODE(std::span<const std::uint8_t, 4>(zeros.data(), 4)), std::numeric_limits<std::int32_t>::min());
  // Not-a-number counts as not negative, so even the blank double stores
  // unblank: only zero bytes read back as it.
  std::array<std::uint8_t, 8> b{};
  FLENCODE(b, blank);
  EXPECT_EQ(Hex(b), "FF FF FF FF FF FF FF FF");
  double back = FLDECODE(b);
  std::memcpy(&bits, &back, sizeof bits);
  // The stored top bit is set, so decoding only clears it and leaves 63 ones, not the 64 of the
  // blank.
  EXPECT_EQ(bits, ~std::uint64_t{0} >> 1);
}

TEST(Encoding, StoredBytesFollowTheValueOrder) {
  const std::vector<double> values = {-std::numeric_limits<double>::infinity(), -1e300, -12.5, -1.0, -1e-300,
                                      0.0, 1e-300, 1.0, 12.5, 1e300, std::numeric_limits<double>::infinity()};
  std::string previous(8, '\0');  // the blank sorts below every value
  for (double v : values) {
    SCOPED_TRACE(v);
    std::array<std::uint8_t, 8> b{};
    FLENCODE(b, v);
    EXPECT_LT(previous, AsString(b));
    previous = AsString(b);
  }
  std::string prevShort(2, '\0');
  // Starts at -32767 because -32768 is stored as two zero bytes and would not sort above the
  // blank. The counter is an int so that it can pass 32767 and end the loop.
  for (int v = -32767; v <= 32767; ++v) {
    std::array<std::uint8_t, 2> b{};
    SHENCODE(b, static_cast<std::int16_t>(v));
    ASSERT_LT(prevShort, AsString(b)) << v;
    prevShort = AsString(b);
  }
}

// The decoders load a stored number whole; the bytes taken one by one,
// most significant first, are the reference, over many patterns.
TEST(Encoding, WholeLoadsAgreeWithTheBytesOneByOne) {
  // A fixed seed gives the same patterns on every run. It must not be zero, since the shifts and
  // exclusive ors below would then yield zero for ever.
  std::uint64_t x = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 100000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::array<std::uint8_t, 8> b{};
    for (std::size_t k = 0; k < 8; ++k) b[k] = static_cast<std::uint8_t>(x >> (8 * k));
    // The first three rounds are replaced by uniform patterns: all zeros, which is the blank, all
    // ones, and 0x80 in every byte.
    if (i < 3) b.fill(i == 0 ? 0x00 : i == 1 ? 0xFF : 0x80);
    std::uint64_t bits = 0;
    // Built from b after the fill above, so the reference matches the bytes the decoders are
    // given.
    for (std::uint8_t c : b) bits = (bits << 8) | c;
    SCOPED_TRACE(Hex(b));
    // The short is the top two of the eight bytes, and the long below the top four. Subtracting
    // 0x8000 within 16 bits undoes the offset: 81 00 gives 256.
    ASSERT_EQ(SHDECODE(std::span<const std::uint8_t, 2>(b.data(), 2)),
              static_cast<std::int16_t>(static_cast<std::uint16_t>((bits >> 48) - 0x8000u)));
    ASSERT_EQ(LODECODE(std::span<const std::uint8_t, 4>(b.data(), 4)),
              static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32) ^ 0x80000000u));
    std::uint64_t sign = std::uint64_t{1} << 63;
    // A set top bit marks a value that was not negative and is just cleared; otherwise every bit
    // is turned back.
    std::uint64_t want = (bits & sign) != 0 ? bits & ~sign : ~bits;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(FLDECODE(std::span<const std::uint8_t, 8>(b))), want);
  }
}

TEST(Encoding, AgreesWithTheFixtureWriter) {
  const std::vector<double> doubles = {0.0, 12.5, -12.5, 3.141592653589793, -2.5e-10, 1e40, -7.0};
  for (double v : doubles) {
    SCOPED_TRACE(v);
    std::array<std::uint8_t, 8> b{};
    FLENCODE(b, v);
    EXPECT_EQ(AsString(b), PxNumber(v).bytes);
  }
  for (std::int32_t v : {0, 1, -1, 100000, -100000, 3652059}) {
    SCOPED_TRACE(v);
    std::array<std::uint8_t, 4> l{};
    LOENCODE(l, v);
    EXPECT_EQ(AsString(l), PxLong(v).bytes);
    std::array<std::uint8_t, 2> s{};
    // 100000, -100000 and 3652059 do not fit in a short. The cast keeps the low 16 bits, so 100000
    // becomes -31072, and both encoders are given that same value.
    SHENCODE(s, static_cast<std::int16_t>(v));
    EXPECT_EQ(AsString(s), PxShort(static_cast<std::int16_t>(v)).bytes);
  }
}

}  // namespace
