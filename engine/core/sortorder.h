// engine/core/sortorder.h: the sort-order globals.
//
// Owns the character order in force as plain data: whether a sort-order
// image was given, its signature and the four tables of its block. The
// start-up fills them; the character order and comparisons of the
// catalogue read them, and so do the header format (the index version) and
// the index. Calls nothing; any engine file may include it.
#pragma once

#include <cstdint>

// 1 when the application gave a sort-order image at start-up, else 0; with 0
// every operation of the character order takes its plain form and the
// pointers stay null.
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
