// catalogue/strutil: the small string, memory and integer utilities the
// engine shares.
//
// Strings are NUL-terminated; counts are byte or word counts. Arguments are
// trusted (destinations large enough, counts within the data); a count of 0
// or below does nothing. Case mapping follows the character order in force
// (catalogue/charorder), the only thing this file calls. Any layer from the
// catalogue up may call it.
#pragma once

#include <cstdint>

std::int16_t MAX1(std::int16_t a, std::int16_t b);
std::int16_t MIN1(std::int16_t a, std::int16_t b);
std::int32_t LMAX1(std::int32_t a, std::int32_t b);

// Copies src with its NUL; returns the length of src.
std::int16_t STRCOP(char* dst, const char* src);
// dst = left followed by right within budget bytes including the NUL (0, and
// anything above 256, or below 0, means 256). dst may be either operand. When
// the whole does not fit, right stays whole and left is cut at its end; a
// right that does not fit by itself keeps its first budget - 1 characters.
// 1 when nothing was cut, else 0.
std::int16_t STRNPLUS(char* dst, const char* left, const char* right, std::int16_t budget);
// STRNPLUS with the budget of 256.
std::int16_t STRPLUS(char* dst, const char* left, const char* right);

// In-place case mapping of a string with TOUPPER1 / TOLOWER1.
void STRUPPER(char* s);
void STRLOWER(char* s);
// Copy, then map the copy.
void STRCPYUPPER(char* dst, const char* src);
void STRCPYLOWER(char* dst, const char* src);
// Maps count bytes in place with TOUPPER1; no NUL needed.
void STOUPPER(void* bytes, std::int16_t count);

// Appends c to the string.
void CHARCAT(char* s, std::int16_t c);
// Sets count bytes to 0.
void CLEARCHARS(void* bytes, std::int16_t count);
// Removes trailing blanks in place; the first character always stays.
void BLANKTRIM(char* s);
// Copies count bytes to *writePtr and advances *writePtr past them.
void COPY1(char** writePtr, const void* src, std::int16_t count);

// 1 when c occurs in s (the NUL never does).
std::int16_t FINDMA(const char* s, std::int16_t c);
// 1 when some character of a occurs in b.
std::int16_t COMMON(const char* a, const char* b);
// Index of the first / last c in s, or the length of s when there is none.
std::int16_t FNDXA(const char* s, std::int16_t c);
std::int16_t RFNDXA(const char* s, std::int16_t c);

// 1 when the byte value occurs among the first count bytes.
std::int16_t FINDMC(const void* bytes, std::int16_t value, std::int16_t count);
// As FINDMC; *position gets the index of the first occurrence, or count.
std::int16_t FINDMCX(const void* bytes, std::int16_t value, std::int16_t count, std::int16_t* position);
// 1 when the value occurs among the first count words.
std::int16_t FINDMI(const std::int16_t* words, std::int16_t value, std::int16_t count);
// 1 when some byte among the first count differs from the value (a field of
// all-zero bytes is blank).
std::int16_t FINDMMC(const void* bytes, std::int16_t value, std::int16_t count);
// 1 when some word among the first count differs from the value.
std::int16_t FINDMMI(const std::int16_t* words, std::int16_t value, std::int16_t count);
