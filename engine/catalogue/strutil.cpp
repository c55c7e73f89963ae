// The string copies the engine's names share.
#include "engine/catalogue/strutil.h"

#include <cstddef>
#include <cstring>

#include "engine/catalogue/charorder.h"

std::int16_t STRCOP(char* dst, const char* src) {
  const std::size_t n = std::strlen(src);
  // The length is taken before the move, since an overlapping copy may overwrite src.
  std::memmove(dst, src, n + 1);
  return static_cast<std::int16_t>(n);
}

void STRCPYLOWER(char* dst, const char* src) {
  STRCOP(dst, src);
  // The cast keeps characters above 127 from reaching TOLOWER1 as negative values.
  for (char* p = dst; *p != '\0'; ++p) *p = static_cast<char>(TOLOWER1(static_cast<unsigned char>(*p)));
}
