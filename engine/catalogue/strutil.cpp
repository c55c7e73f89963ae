// The engine's small string, memory and integer utilities.
#include "engine/catalogue/strutil.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "engine/catalogue/charorder.h"

namespace {

// The longest result STRNPLUS builds, NUL included.
constexpr std::size_t kMaxBudget = 256;

std::size_t Count(std::int16_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }
// Character arguments are compared by their low byte, so a char that the
// caller's compiler sign-extended still finds itself.
unsigned char LowByte(std::int16_t c) { return static_cast<unsigned char>(c & 0xFF); }

template <typename Map>
void MapBytes(unsigned char* p, std::size_t n, Map map) {
  for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(map(p[i]));
}

template <typename Map>
void MapString(char* s, Map map) {
  MapBytes(reinterpret_cast<unsigned char*>(s), std::strlen(s), map);
}

}  // namespace

std::int16_t MAX1(std::int16_t a, std::int16_t b) { return a > b ? a : b; }
std::int16_t MIN1(std::int16_t a, std::int16_t b) { return a < b ? a : b; }
std::int32_t LMAX1(std::int32_t a, std::int32_t b) { return a > b ? a : b; }

std::int16_t STRCOP(char* dst, const char* src) {
  const std::size_t n = std::strlen(src);
  std::memmove(dst, src, n + 1);
  return static_cast<std::int16_t>(n);
}

std::int16_t STRNPLUS(char* dst, const char* left, const char* right, std::int16_t budget) {
  const std::size_t room = budget <= 0 || static_cast<std::size_t>(budget) > kMaxBudget
                               ? kMaxBudget
                               : static_cast<std::size_t>(budget);
  // Right goes aside first: dst may be right itself, and left moves into place
  // before right is written back.
  std::array<char, kMaxBudget> scratch;
  std::size_t rightLen = std::strlen(right);
  bool whole = true;
  if (rightLen + 1 > room) {
    rightLen = room - 1;
    whole = false;
  }
  std::memcpy(scratch.data(), right, rightLen);
  std::size_t leftLen = std::strlen(left);
  if (leftLen + rightLen + 1 > room) {
    leftLen = room - 1 - rightLen;
    whole = false;
  }
  std::memmove(dst, left, leftLen);
  std::memcpy(dst + leftLen, scratch.data(), rightLen);
  dst[leftLen + rightLen] = '\0';
  return whole ? 1 : 0;
}

std::int16_t STRPLUS(char* dst, const char* left, const char* right) {
  return STRNPLUS(dst, left, right, 0);
}

void STRUPPER(char* s) { MapString(s, TOUPPER1); }
void STRLOWER(char* s) { MapString(s, TOLOWER1); }

void STRCPYUPPER(char* dst, const char* src) {
  STRCOP(dst, src);
  STRUPPER(dst);
}

void STRCPYLOWER(char* dst, const char* src) {
  STRCOP(dst, src);
  STRLOWER(dst);
}

void STOUPPER(void* bytes, std::int16_t count) {
  MapBytes(static_cast<unsigned char*>(bytes), Count(count), TOUPPER1);
}

void CHARCAT(char* s, std::int16_t c) {
  const std::size_t n = std::strlen(s);
  s[n] = static_cast<char>(LowByte(c));
  s[n + 1] = '\0';
}

void CLEARCHARS(void* bytes, std::int16_t count) {
  if (count > 0) std::memset(bytes, 0, Count(count));
}

void BLANKTRIM(char* s) {
  std::size_t n = std::strlen(s);
  while (n > 1 && s[n - 1] == ' ') s[--n] = '\0';
}

void COPY1(char** writePtr, const void* src, std::int16_t count) {
  const std::size_t n = Count(count);
  if (n == 0) return;
  std::memmove(*writePtr, src, n);
  *writePtr += n;
}

std::int16_t FINDMA(const char* s, std::int16_t c) {
  return LowByte(c) != 0 && std::strchr(s, LowByte(c)) != nullptr ? 1 : 0;
}

std::int16_t COMMON(const char* a, const char* b) {
  return a[std::strcspn(a, b)] != '\0' ? 1 : 0;
}

std::int16_t FNDXA(const char* s, std::int16_t c) {
  // Searching for the NUL finds the terminator: the length, as for a miss.
  const char* hit = std::strchr(s, LowByte(c));
  return static_cast<std::int16_t>(hit != nullptr ? hit - s : std::strlen(s));
}

std::int16_t RFNDXA(const char* s, std::int16_t c) {
  const char* hit = std::strrchr(s, LowByte(c));
  return static_cast<std::int16_t>(hit != nullptr ? hit - s : std::strlen(s));
}

std::int16_t FINDMC(const void* bytes, std::int16_t value, std::int16_t count) {
  return count > 0 && std::memchr(bytes, LowByte(value), Count(count)) != nullptr ? 1 : 0;
}

std::int16_t FINDMCX(const void* bytes, std::int16_t value, std::int16_t count, std::int16_t* position) {
  const void* hit = count > 0 ? std::memchr(bytes, LowByte(value), Count(count)) : nullptr;
  if (hit == nullptr) {
    *position = count > 0 ? count : 0;
    return 0;
  }
  *position = static_cast<std::int16_t>(static_cast<const unsigned char*>(hit) -
                                        static_cast<const unsigned char*>(bytes));
  return 1;
}

std::int16_t FINDMI(const std::int16_t* words, std::int16_t value, std::int16_t count) {
  for (std::size_t i = 0; i < Count(count); ++i)
    if (words[i] == value) return 1;
  return 0;
}

std::int16_t FINDMMC(const void* bytes, std::int16_t value, std::int16_t count) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  const unsigned char v = LowByte(value);
  for (std::size_t i = 0; i < Count(count); ++i)
    if (p[i] != v) return 1;
  return 0;
}

std::int16_t FINDMMI(const std::int16_t* words, std::int16_t value, std::int16_t count) {
  for (std::size_t i = 0; i < Count(count); ++i)
    if (words[i] != value) return 1;
  return 0;
}
