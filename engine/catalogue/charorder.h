// catalogue/charorder: the engine's character order.
//
// Owns the character classification and case mapping that follow the
// sort-order globals of the core (core/sortorder.h), and the two
// comparisons of byte strings: plain byte order (TCOMP) and the table-driven
// order (ALFCMP). Pure functions over bytes and those globals; calls nothing
// else of the engine. Names, descriptors, field comparison and the index
// call in here.
//
// Characters are passed as integers 0 to 255. Without a sort-order table
// (TABLESORT 0) characters 0 to 127 follow ASCII and characters 128 to 255
// are neither letters nor digits and have no case forms.
#pragma once

#include <cstdint>

#include "engine/core/sortorder.h"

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
