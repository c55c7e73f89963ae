// engine/catalogue/fieldtypes.h: field type words, type families, type
// texts, the blank test, field offsets and the field-by-field comparison of
// records and keys.
//
// A field type word is width * 256 + type code, as the field descriptor array
// of a table's header holds it (two bytes per field at header offset 0x58:
// type code, then width). The operations here that walk the fields take that
// array itself, so that they need nothing else of a table descriptor; the
// descriptor hands over its array. Calls the character order of the
// catalogue (TCOMP, ALFCMP), the sort-order globals and the byte order of
// the core, and nothing else; it sits in the catalogue because the
// descriptor queries are made of it. Called by the descriptor queries,
// record buffers, field access and the index.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/core/byteorder.h"

// Type codes.
inline constexpr std::uint8_t FT_ALPHA = 1;
inline constexpr std::uint8_t FT_DATE = 2;
inline constexpr std::uint8_t FT_SHORT = 3;
inline constexpr std::uint8_t FT_LONG = 4;
inline constexpr std::uint8_t FT_CURRENCY = 5;
inline constexpr std::uint8_t FT_NUMBER = 6;

inline constexpr std::uint8_t GENTYPE(std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFFu); }
inline constexpr std::uint8_t PREC(std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); }
inline constexpr std::uint8_t PRECIS(std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); }
inline constexpr std::uint16_t MKTYPE(std::uint8_t code, std::uint8_t width) {
  return static_cast<std::uint16_t>(code + width * 256u);
}

// The width a short, long, currency, number or date value is stored in;
// 0 for the other types, whose width the header chooses.
inline constexpr std::uint8_t STOREDWIDTH(std::uint8_t code) {
  switch (code) {
    case FT_SHORT: return 2;
    case FT_DATE:
    case FT_LONG: return 4;
    case FT_CURRENCY:
    case FT_NUMBER: return 8;
    default: return 0;
  }
}

// Family of each type code 0 to 10: 1 alphanumeric, 2 numeric, 3 date; 4 and
// 5 hold types this engine only carries.
extern const std::array<std::uint8_t, 11> TYPEFAM;

// The family of a type code. Codes above 10 have family 0, which no value
// kind shares, so they are carried but never read, like 7 to 10.
std::uint8_t FAMILY(std::uint8_t code);

// A field is blank when all its bytes are 0, whatever its type.
bool NULLP(std::span<const std::uint8_t> bytes);

// The type text of a field's type word (width * 256 + code): "A" and the
// width for alpha, the letter of codes 2 to 9, "" for the codes without
// one. `text` has room for 5 bytes. Returns the text's length.
std::size_t FIELDTYPETEXT(std::uint16_t typeWord, char* text);

// The field descriptor array: two bytes per field, in field order.
using FIELDDESCS = std::span<const std::uint8_t>;

inline std::uint16_t FIELDCOUNT(FIELDDESCS descs) { return static_cast<std::uint16_t>(descs.size() / 2); }
// The type word of field i, counted from 0.
inline std::uint16_t FIELDWORD(FIELDDESCS descs, std::uint16_t i) {
  return GETLE16(&descs[2u * i]);
}

// The sum of the widths of the first n fields: where field n + 1 begins in a
// record. An n beyond the field count counts every field.
std::uint16_t FLDOFFSET(FIELDDESCS descs, std::uint16_t n);

// Compares two records, or keys laid out like the front of a record, over
// `length` bytes: negative, 0 or positive as a is below, equal to or above b.
// Without a sort-order table the bytes decide (TCOMP); with one, alphanumeric
// fields go by the character order (ALFCMP) and all others by their bytes,
// which the stored encodings put in value order. The walk compares whole
// fields, also the one that `length` ends in, and stops after the last field:
// a and b must each hold every field that `length` reaches into.
std::int16_t RDICOMP(FIELDDESCS descs, const std::uint8_t* a, const std::uint8_t* b, std::uint16_t length);
