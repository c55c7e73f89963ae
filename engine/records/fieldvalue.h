// engine/records/fieldvalue.h: reading one field of a record buffer as a
// value of a requested kind.
//
// The getters PXGETSHORT, PXGETLONG, PXGETDOUB, PXGETALPHA, PXGETDATE and
// PXFLDBLANK (declared in core/px.h) check the record and field handles and
// the type families, decode the stored bytes and convert between the
// numeric kinds where the value allows. A blank field gives the blank value
// of the requested kind. A caller's variable is written only on success; a
// missing one (a null address) is refused with 33 "Invalid argument".
//
// Each getter finds its field through the descriptor's per-field entry
// (offset, type, width and family in one look-up) and decodes only what
// its kind can hold; the general conversion stays behind for the rest.
//
// Calls record buffers, the handle layer, the descriptor queries, the
// field-type arithmetic and the stored encodings. Called by the public calls
// only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/px.h"

struct RD;

// Requested kinds; their families are alpha 1, date 3, the three numeric
// kinds 2.
inline constexpr std::int16_t KIND_ANY = -1;  // no family test
inline constexpr std::int16_t KIND_ALPHA = 1;
inline constexpr std::int16_t KIND_DATE = 2;
inline constexpr std::int16_t KIND_SHORT = 3;
inline constexpr std::int16_t KIND_LONG = 4;
inline constexpr std::int16_t KIND_DOUBLE = 5;

// The internal buffer an alpha value is read into.
inline constexpr std::uint16_t ALPHABUFSIZE = 258;

// Blank values delivered for a blank field.
inline constexpr std::int16_t BLANKSHORT = INT16_MIN;
inline constexpr std::int32_t BLANKLONG = INT32_MIN;
inline constexpr std::int32_t BLANKDATE = INT32_MIN;

// Converts the field's stored bytes into dst as the requested kind (a
// short, long, double or DATE; for alpha, ALPHABUFSIZE chars): 1, or 0 with
// 30 or 31 and dst untouched.
std::int16_t DECODEVALFORFIELD(void* dst, std::int16_t kind, const std::uint8_t* bytes,
                               std::uint8_t type, std::uint8_t width);
// The text of an alpha field's bytes: those before the first NUL within the
// width, then a NUL, written to dst (width + 1 bytes of room); nothing
// after the NUL is written. Returns the text's length.
std::size_t COPYTEXT(char* dst, const std::uint8_t* src, std::uint8_t width);
// A whole double within the kind's range (the lowest value excluded): 1
// with *out set, else 0 with 31.
std::int16_t DOUBTOINT(double value, std::int16_t* out);
std::int16_t DOUBTOLONG(double value, std::int32_t* out);
