// The text rule's steps and the short copy on exact bytes: every byte
// that matters to a step (NUL, line feed, double quote, blank, and the
// bytes next to them in value or with the high bit set, which the word
// tricks must not take for them) at every position of a word or vector,
// against what the step means byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bytes/shortcopy.h"
#include "bytes/textrule.h"

namespace {

const unsigned char kSpecial[] = {0x00, '\n', '"', ' ', 0x01, 0x09, 0x0B, 0x21, 0x1F, 0x7F,
                                  0x80, 0x8A, 0xA0, 0xA2, 0xFF, '\''};
const unsigned char kBackground[] = {'a', ' ', 0xFF, 0x00, '"'};

// Every arrangement of up to two special bytes in one background, as
// `size` bytes.
template <std::size_t size>
std::vector<std::array<unsigned char, size>> Samples() {
  std::vector<std::array<unsigned char, size>> out;
  for (unsigned char bg : kBackground) {
    std::array<unsigned char, size> plain;
    plain.fill(bg);
    out.push_back(plain);
    for (unsigned char a : kSpecial) {
      for (std::size_t i = 0; i < size; ++i) {
        for (unsigned char b : {bg, static_cast<unsigned char>(0x00), static_cast<unsigned char>(0x01),
                                static_cast<unsigned char>(' ')}) {
          for (std::size_t j = i + 1; j < size; j += 3) {
            auto s = plain;
            s[i] = a;
            s[j] = b;
            out.push_back(s);
          }
        }
        auto s = plain;
        s[i] = a;
        out.push_back(s);
      }
    }
  }
  return out;
}

std::string Shown(const unsigned char* p, std::size_t n) {
  std::string s;
  char hex[4];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(hex, sizeof hex, "%02x ", p[i]);
    s += hex;
  }
  return s;
}

std::uint64_t Word(const std::array<unsigned char, 8>& s) {
  std::uint64_t w;
  std::memcpy(&w, s.data(), 8);
  return w;
}

// The byte a word mask holds at memory position i: 0x80 when marked.
unsigned char MarkAt(std::uint64_t mask, std::size_t i) {
  unsigned char b[8];
  std::memcpy(b, &mask, 8);
  return b[i];
}

TEST(TextRuleBytes, OneByteAtATime) {
  static const struct {
    char c;
    const char* text;
  } cases[] = {{'a', "a"}, {'\n', "\r\n"}, {'"', "'"}, {' ', " "}, {'\r', "\r"}, {'\'', "'"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.c));
    char out[4] = {'#', '#', '#', '#'};
    char* end = bytes::PutTextByte(c.c, out);
    EXPECT_EQ(std::string(out, end), c.text);
    EXPECT_EQ(out[3], '#');
  }
  static const struct {
    std::string text;
    std::size_t kept;
  } trims[] = {{"", 0}, {"   ", 0}, {"ab  ", 2}, {" a", 2}, {std::string("a\0 ", 3), 2},
               {"a\t ", 2}, {"a \n", 3}, {"x", 1}};
  for (const auto& t : trims) {
    SCOPED_TRACE(t.text);
    EXPECT_EQ(bytes::TrimmedLength(t.text.data(), t.text.size()), t.kept);
  }
}

TEST(TextRuleBytes, WordStepsMarkExactlyTheirBytes) {
  int checked = 0;
  for (const auto& s : Samples<8>()) {
    SCOPED_TRACE(Shown(s.data(), 8));
    std::uint64_t w = Word(s);
    bool anyZero = false;
    bool anyNulOrFeed = false;
    std::size_t firstZero = 8;
    std::size_t upToLastNonBlank = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(MarkAt(bytes::NonZeroBytes(w), i), s[i] != 0 ? 0x80 : 0) << i;
      EXPECT_EQ(MarkAt(bytes::NonBlankBytes(w), i), s[i] != ' ' ? 0x80 : 0) << i;
      anyZero |= s[i] == 0;
      anyNulOrFeed |= s[i] == 0 || s[i] == '\n';
      if (s[i] == 0 && firstZero == 8) firstZero = i;
      if (s[i] != ' ') upToLastNonBlank = i + 1;
    }
    EXPECT_EQ(bytes::ZeroBytes(w) != 0, anyZero);
    EXPECT_EQ(bytes::HasNulOrFeed(w), anyNulOrFeed);
    EXPECT_EQ(bytes::FirstZeroByte(w), firstZero);
    if (upToLastNonBlank > 0) {
      EXPECT_EQ(bytes::UpToLastMarked(bytes::NonBlankBytes(w)), upToLastNonBlank);
    }
    std::uint64_t turned = bytes::QuotesToApostrophes(w);
    unsigned char t[8];
    std::memcpy(t, &turned, 8);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(t[i], s[i] == '"' ? '\'' : s[i]) << i;
    ++checked;
  }
  EXPECT_GT(checked, 3000);
}

// The vector steps exist only where SSE2 does (x86-64): built for any
// other processor (arm64, s390x) there is no such step, and so no test of
// it; the word steps above are what that processor runs.
#if defined(__SSE2__)
TEST(TextRuleBytes, VectorStepsMarkExactlyTheirBytes) {
  int checked = 0;
  for (const auto& s : Samples<16>()) {
    SCOPED_TRACE(Shown(s.data(), 16));
    __m128i v = bytes::Load16(s.data());
    unsigned nul = 0, feed = 0, nonBlank = 0, quotes = 0;
    for (unsigned i = 0; i < 16; ++i) {
      nul |= (s[i] == 0 ? 1u : 0u) << i;
      feed |= (s[i] == '\n' ? 1u : 0u) << i;
      nonBlank |= (s[i] != ' ' ? 1u : 0u) << i;
      quotes |= (s[i] == '"' ? 1u : 0u) << i;
    }
    EXPECT_EQ(bytes::NulBytes(v), nul);
    EXPECT_EQ(bytes::FeedBytes(v), feed);
    EXPECT_EQ(bytes::NulOrFeedBytes(v), nul | feed);
    EXPECT_EQ(bytes::NonBlankBytes(v), nonBlank);
    EXPECT_EQ(bytes::BytesEqual(v, '"'), quotes);
    unsigned char t[17];
    t[16] = '#';
    bytes::Store16(t, bytes::QuotesToApostrophes(v));
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(t[i], s[i] == '"' ? '\'' : s[i]) << i;
    EXPECT_EQ(t[16], '#');
    ++checked;
  }
  EXPECT_GT(checked, 10000);
  for (std::size_t n = 0; n <= 16; ++n) {
    unsigned char lanes[16];
    bytes::Store16(lanes, bytes::FirstLanes(n));
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(lanes[i], i < n ? 0xFF : 0x00) << n << " " << i;
  }
}
#endif

// Every length a field can have: the copy is exact, and nothing before or
// after the n bytes is written.
TEST(ShortCopy, CopiesExactlyTheBytesAtEveryLength) {
  std::vector<unsigned char> src(300);
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<unsigned char>(i * 37 + 11);
  for (std::size_t n = 0; n <= 256; ++n) {
    std::vector<unsigned char> dst(n + 32, '#');
    for (bool under16 : {false, true}) {
      if (under16 && n >= 16) continue;
      std::fill(dst.begin(), dst.end(), '#');
      if (under16) {
        bytes::CopyUnder16(dst.data() + 16, src.data() + 3, n);
      } else {
        bytes::CopyShort(dst.data() + 16, src.data() + 3, n);
      }
      ASSERT_EQ(std::memcmp(dst.data() + 16, src.data() + 3, n), 0) << n;
      for (std::size_t i = 0; i < 16; ++i) {
        ASSERT_EQ(dst[i], '#') << n;
        ASSERT_EQ(dst[n + 16 + i], '#') << n;
      }
    }
  }
}

}  // namespace
