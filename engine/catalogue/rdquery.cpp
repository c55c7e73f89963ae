/*
 * Answers questions about one loaded descriptor from its header image, its name slots and, where
 * present, the per-field entries made at load. Callers number fields from 1, while the type array
 * and the entries count from 0, so field functions subtract one on the way in. Offsets come from
 * the entries when they exist and otherwise from the type array, so a hand-built descriptor can be
 * asked the same questions.
 */
#include "engine/catalogue/rdquery.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/catalogue/charorder.h"
#include "engine/catalogue/names.h"
#include "engine/catalogue/rdlayout.h"
#include "engine/catalogue/strutil.h"

namespace {

bool FieldInRange(const RD* rd, std::uint16_t n) { return n >= 1 && n <= numFields(rd); }

}  // namespace

const char* RFILENAME(const RD* rd) { return RDNAME(rd, 0); }

const char* FIELDNAME(const RD* rd, std::uint16_t n) {
  // An index file's names array holds its own name alone.
  return FieldInRange(rd, n) && ISINDEX(rd) == 0 ? RDNAME(rd, n) : "";
}

std::uint16_t FIELDTYPE(const RD* rd, std::uint16_t n) {
  return FieldInRange(rd, n) ? FIELDWORD(RDFIELDDESCS(rd), static_cast<std::uint16_t>(n - 1)) : 0;
}

const FIELDDESC* MAKEFIELDENTRY(const RD* rd, std::uint16_t n, FIELDDESC* spare) {
  std::uint16_t word = FIELDTYPE(rd, n);
  *spare = FIELDDESC{};
  spare->offset = FLDOFFSET(rd, static_cast<std::uint16_t>(n - 1));
  spare->type = GENTYPE(word);
  spare->width = PREC(word);
  spare->family = FAMILY(spare->type);
  spare->textLength = static_cast<std::uint8_t>(FIELDTYPETEXT(word, spare->text));
  return spare;
}

std::uint16_t FLDOFFSET(const RD* rd, std::uint16_t n) {
  if (rd->fields == nullptr) return FLDOFFSET(RDFIELDDESCS(rd), n);
  // The entry after the last field holds the record's width, so a larger n is clamped to it. With
  // field widths 10, 8 and 2, n = 1 gives 10, and n = 3 or more gives 20.
  return rd->fields[std::min(n, numFields(rd))].offset;
}

std::int16_t RDICOMP(const RD* rd, const std::uint8_t* a, const std::uint8_t* b,
                     std::uint16_t length) {
  return RDICOMP(RDFIELDDESCS(rd), a, b, length);
}

std::uint8_t* NTHFIELD(std::uint8_t* record, const RD* rd, std::uint16_t n) {
  return record + FLDOFFSET(rd, static_cast<std::uint16_t>(n - 1));
}

void SETFIELD(std::uint8_t* record, const void* value, const RD* rd, std::uint16_t n) {
  // The high byte of the type word is the width, so value must supply that many bytes. A number
  // outside the fields has type word 0 and copies nothing.
  std::memcpy(NTHFIELD(record, rd, n), value, FIELDTYPE(rd, n) >> 8);
}

// Key fields come first in the record, so the offset of the field after them is their total width.
std::uint16_t KEYSIZE(const RD* rd) { return FLDOFFSET(rd, numKeyFields(rd)); }

std::int16_t ISSXOF(const RD* candidate, const RD* table) {
  std::uint8_t t = fileType(candidate);
  if (t != FILE_SXTABLE && t != FILE_SXMAINTAINED) return 0;
  // The match rests on file names alone: the candidate's name, changed by CHGEXTDB, must equal the
  // table's.
  std::array<char, NAMEBUFSIZE> asTable{};
  CHGEXTDB(asTable.data(), RFILENAME(candidate));
  return CAPEQUAL(asTable.data(), RFILENAME(table));
}

void MAKEXNAME(char* dst, const RD* rd) {
  if (fileType(rd) == FILE_KEYED) {
    CHGEXT(dst, RFILENAME(rd), PXE);
    return;
  }
  STRCOP(dst, RFILENAME(rd));
  // Searching from the end finds the extension's X before one in the path: T.X05 becomes T.Y05.
  if (char* x = std::strrchr(dst, 'X')) *x = 'Y';
}

void MAKESXNAME(char* dst, const RD* rd, std::uint16_t n) {
  static const char kHex[] = "0123456789ABCDEF";
  // Field 26 (0x1A) gives X1A; only the low eight bits of n take part.
  const char ext[] = {'X', kHex[(n >> 4) & 0xf], kHex[n & 0xf], '\0'};
  CHGEXT(dst, RFILENAME(rd), ext);
}

void MKRNAME(char* dst, const RD* rd) {
  STRCPYLOWER(dst, RFILENAME(rd));
  dst[0] = static_cast<char>(TOUPPER1(static_cast<unsigned char>(dst[0])));
  ZAPEXT(dst);
}
