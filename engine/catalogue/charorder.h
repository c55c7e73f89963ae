// catalogue/charorder: the engine's character order.
//
// Owns the sort-order globals (TABLESORT, SORTSIG and the four tables of the
// sort-order block), the character classification and case mapping that
// follow them, and the two comparisons of byte strings: plain byte order
// (TCOMP) and the table-driven order (ALFCMP). Pure functions over bytes and
// these globals; calls nothing else of the engine. Start-up fills the
// globals; names, descriptors, key comparison and the index call in here.
//
// Characters are passed as integers 0 to 255. Without a sort-order table
// (TABLESORT 0) characters 0 to 127 follow ASCII and characters 128 to 255
// are neither letters nor digits and have no case forms.
#pragma once

#include <cstdint>

// 1 when the application gave a sort-order image at start-up, else 0; with 0
// every operation below takes its plain form and the pointers stay null.
extern std::int16_t TABLESORT;
// Signature of the character order in force: 0 for the built-in order and for
// orders named "ascii...", else the 16-bit sum of the order's name bytes.
extern std::uint16_t SORTSIG;

// The 1280-byte sort-order block, one allocation; the other three point into it.
// TOTAL[c]: the weight of c, bytes 0 to 255 of the block.
extern std::uint8_t* TOTAL;
// ALFORD: bytes 256 to 767, 256 little-endian words as in the image; the word
// of c is ALFORD[2c] (its primary class, 0 marking the end of a string) and
// ALFORD[2c+1] (0, or a second character that c expands into).
extern std::uint8_t* ALFORD;
// ALFUPPER[c], ALFLOWER[c]: upper- and lower-case form of c, 0 when it has
// none (bytes 768 to 1023 and 1024 to 1279). A nonzero ALFLOWER marks a letter.
extern std::uint8_t* ALFUPPER;
extern std::uint8_t* ALFLOWER;

// Case forms; a character without one, or outside 0 to 255, comes back as it is.
std::int16_t TOUPPER1(std::int16_t c);
std::int16_t TOLOWER1(std::int16_t c);
// 1 for a letter of the order in force, else 0.
std::int16_t ISALPHA1(std::int16_t c);
// 1 for '0' to '9' whatever the order, else 0.
std::int16_t ISDIGIT1(std::int16_t c);

// Compares length bytes as unsigned values from the first: -1 or 1 at the
// first difference, 0 when all are equal.
std::int16_t TCOMP(const void* a, const void* b, std::int16_t length);
// Compares length bytes in the order in force: classes first, then the
// weight of the first differing character or expansion decides a tie.
// Negative, 0 or positive. Never reads beyond length bytes of either string.
std::int16_t ALFCMP(const void* a, const void* b, std::int16_t length);
// 1 when two NUL-terminated strings are equal ignoring ASCII letter case.
std::int16_t CAPEQUAL(const char* a, const char* b);
