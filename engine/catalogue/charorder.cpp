// The engine's character order: classification, case forms, TCOMP, ALFCMP.
#include "engine/catalogue/charorder.h"

#include <cstring>

namespace {

bool IsChar(std::int16_t c) { return c >= 0 && c <= 255; }
bool AsciiUpper(int c) { return c >= 'A' && c <= 'Z'; }
bool AsciiLower(int c) { return c >= 'a' && c <= 'z'; }

// A well-formed order never expands a character into a chain longer than
// 254 steps (there are only 255 nonzero characters), so a longer run can only
// be a cycle in a malformed table; the string then reads on instead of
// looping for ever.
constexpr int kMaxExpansionRun = 255;

// One side of ALFCMP: the character under examination and where the next
// byte comes from.
struct OrderReader {
  const std::uint8_t* bytes;
  std::int16_t length;
  std::int16_t next;     // index of the byte the next read takes
  bool ended;            // count used up: yields the end character from now on
  int expansionRun;      // expansions taken since the last read
  std::uint8_t ch;

  void Read() {
    if (!ended && next < length) {
      ch = bytes[next++];
    } else {
      ended = true;
      ch = 0;
    }
    expansionRun = 0;
  }
  // The character after the current one: its expansion when it has one.
  void Advance(std::uint8_t expansion) {
    if (expansion != 0 && expansionRun < kMaxExpansionRun) {
      ch = expansion;
      ++expansionRun;
    } else {
      Read();
    }
  }
  // A string past its count ends with class 0 whatever the table says of
  // character 0, so that two used-up strings always stop the comparison.
  std::uint8_t Class() const { return ended ? 0 : ALFORD[2 * ch]; }
  std::uint8_t Expansion() const { return ended ? 0 : ALFORD[2 * ch + 1]; }
};

OrderReader StartReader(const void* p, std::int16_t length) {
  OrderReader r{static_cast<const std::uint8_t*>(p), length, 0, false, 0, 0};
  r.Read();
  return r;
}

}  // namespace

std::int16_t TOUPPER1(std::int16_t c) {
  if (!IsChar(c)) return c;
  if (TABLESORT != 0) return ALFUPPER[c] != 0 ? ALFUPPER[c] : c;
  return AsciiLower(c) ? static_cast<std::int16_t>(c - 'a' + 'A') : c;
}

std::int16_t TOLOWER1(std::int16_t c) {
  if (!IsChar(c)) return c;
  if (TABLESORT != 0) return ALFLOWER[c] != 0 ? ALFLOWER[c] : c;
  return AsciiUpper(c) ? static_cast<std::int16_t>(c - 'A' + 'a') : c;
}

std::int16_t ISALPHA1(std::int16_t c) {
  if (!IsChar(c)) return 0;
  if (TABLESORT != 0) return ALFLOWER[c] != 0 ? 1 : 0;
  return AsciiUpper(c) || AsciiLower(c) ? 1 : 0;
}

std::int16_t ISDIGIT1(std::int16_t c) { return c >= '0' && c <= '9' ? 1 : 0; }

std::int16_t TCOMP(const void* a, const void* b, std::int16_t length) {
  if (length <= 0) return 0;
  const int r = std::memcmp(a, b, static_cast<std::size_t>(length));
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

std::int16_t ALFCMP(const void* a, const void* b, std::int16_t length) {
  if (TABLESORT == 0) return TCOMP(a, b, length);
  OrderReader s1 = StartReader(a, length);
  OrderReader s2 = StartReader(b, length);
  int tieBreak = 0;
  for (;;) {
    const std::uint8_t k1 = s1.Class(), k2 = s2.Class();
    if (k1 != k2) return static_cast<std::int16_t>(TOTAL[s1.ch] - TOTAL[s2.ch]);
    if (k1 == 0) return static_cast<std::int16_t>(tieBreak);
    const std::uint8_t e1 = s1.Expansion(), e2 = s2.Expansion();
    if (e1 == 0 && e2 == 0) {
      // The first pair of characters that weigh differently decides a tie.
      if (tieBreak == 0) tieBreak = TOTAL[s1.ch] - TOTAL[s2.ch];
      s1.Read();
      s2.Read();
    } else {
      // A character that expands sorts after the same letters written out.
      if (tieBreak == 0 && (e1 == 0 || e2 == 0)) tieBreak = e1 - e2;
      s1.Advance(e1);
      s2.Advance(e2);
    }
  }
}

std::int16_t CAPEQUAL(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (AsciiUpper(ca)) ca += 'a' - 'A';
    if (AsciiUpper(cb)) cb += 'a' - 'A';
    if (ca != cb) return 0;
    if (ca == 0) return 1;
  }
}
