// engine/catalogue/strutil.h: the string copies the engine's names share.
//
// Strings are NUL-terminated and destinations large enough. Case mapping
// follows the character order in force (charorder.h), the only thing this
// file calls. Any layer from the catalogue up may call it.
#pragma once

#include <cstdint>

// Copies src with its NUL (the two may overlap); returns the length of src.
std::int16_t STRCOP(char* dst, const char* src);
// Copies src, then maps the copy with TOLOWER1.
void STRCPYLOWER(char* dst, const char* src);
