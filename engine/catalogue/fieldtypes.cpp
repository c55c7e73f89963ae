#include "engine/catalogue/fieldtypes.h"

#include <algorithm>
#include <cstring>

#include "engine/catalogue/charorder.h"

const std::array<std::uint8_t, 11> TYPEFAM = {0, 1, 3, 2, 2, 2, 2, 1, 4, 5, 2};

std::uint8_t FAMILY(std::uint8_t code) { return code < TYPEFAM.size() ? TYPEFAM[code] : 0; }

namespace {

// The one-letter texts of type codes 0 to 9 (NUL: no text); code 1 is
// built from the width instead.
constexpr std::array<char, 10> kTypeLetters = {'\0', '\0', 'D', 'S', 'N', '$', 'N', '\0', '\0', 'L'};

}  // namespace

std::size_t FIELDTYPETEXT(std::uint16_t typeWord, char* text) {
  std::uint8_t code = GENTYPE(typeWord);
  unsigned width = PREC(typeWord);
  char* p = text;
  if (code == FT_ALPHA) {
    *p++ = 'A';
    if (width >= 100) *p++ = static_cast<char>('0' + width / 100);
    if (width >= 10) *p++ = static_cast<char>('0' + width / 10 % 10);
    *p++ = static_cast<char>('0' + width % 10);
  } else if (code < kTypeLetters.size() && kTypeLetters[code] != '\0') {
    *p++ = kTypeLetters[code];
  }
  *p = '\0';
  return static_cast<std::size_t>(p - text);
}

bool NULLP(std::span<const std::uint8_t> bytes) {
  // All zero when the first is and each byte equals the one before it:
  // one library compare instead of a loop over the bytes.
  return bytes.empty() || (bytes[0] == 0 && std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0);
}

std::uint16_t FLDOFFSET(FIELDDESCS descs, std::uint16_t n) {
  std::uint16_t count = std::min(n, FIELDCOUNT(descs));
  unsigned offset = 0;
  for (std::uint16_t i = 0; i < count; ++i) offset += PREC(FIELDWORD(descs, i));
  return static_cast<std::uint16_t>(offset);
}

std::int16_t RDICOMP(FIELDDESCS descs, const std::uint8_t* a, const std::uint8_t* b, std::uint16_t length) {
  if (TABLESORT == 0) return TCOMP(a, b, static_cast<std::int16_t>(length));
  unsigned left = length;
  for (std::uint16_t i = 0; i < FIELDCOUNT(descs) && left > 0; ++i) {
    std::uint16_t word = FIELDWORD(descs, i);
    std::int16_t width = PREC(word);
    std::int16_t c = FAMILY(GENTYPE(word)) == 1 ? ALFCMP(a, b, width) : TCOMP(a, b, width);
    if (c != 0) return c;
    a += width;
    b += width;
    left -= std::min<unsigned>(left, static_cast<unsigned>(width));
  }
  return 0;
}
