// engine/catalogue/rdquery.h: questions asked of one loaded descriptor.
//
// Its names and field types, where a field lies in a record, the key size,
// and the names of its index files. What kind of file a descriptor is
// (ISINDEXED, ISINDEX) is asked of its layout (rdlayout.h). Calls the
// descriptor layout, the field-type arithmetic (fieldtypes.h) and
// the names layer. Called by the block pool's save, descriptor loading and
// every layer above.
#pragma once

#include <cstdint>

#include "engine/catalogue/rdlayout.h"
#include "engine/catalogue/fieldtypes.h"

const char* RFILENAME(const RD* rd);  // the file's full name
// The name of field n; empty for a number outside the fields, and for an
// index file, whose names array holds only its own name.
const char* FIELDNAME(const RD* rd, std::uint16_t n);
std::uint16_t FIELDTYPE(const RD* rd, std::uint16_t n);  // width * 256 + type code
// Field n's entry (n from 1 to numFields; not checked). A descriptor built
// by hand has no entries: field n's is then made from the image into spare.
const FIELDDESC* MAKEFIELDENTRY(const RD* rd, std::uint16_t n, FIELDDESC* spare);
inline const FIELDDESC* FIELDENTRY(const RD* rd, std::uint16_t n, FIELDDESC* spare) {
  if (rd->fields != nullptr) [[likely]]
    return &rd->fields[n - 1];
  return MAKEFIELDENTRY(rd, n, spare);
}
// Address of field n inside a record laid out by the descriptor.
std::uint8_t* NTHFIELD(std::uint8_t* record, const RD* rd, std::uint16_t n);
// Copies field n's width in bytes from value into the record at the field.
void SETFIELD(std::uint8_t* record, const void* value, const RD* rd, std::uint16_t n);
// Bytes of the key fields at the front of a record.
std::uint16_t KEYSIZE(const RD* rd);
// 1 when candidate is a secondary-index table (type 3 or 5) of the table.
std::int16_t ISSXOF(const RD* candidate, const RD* table);

// The name of the descriptor's index file: .PX for a keyed table, else the
// full name with its last upper-case X replaced by Y.
void MAKEXNAME(char* dst, const RD* rd);
// The table's secondary index file on field n: .X and two hex digits.
void MAKESXNAME(char* dst, const RD* rd, std::uint16_t n);
// The full name in lower case with its first character upper-cased and no
// extension, for display.
void MKRNAME(char* dst, const RD* rd);

// The field-type arithmetic over the descriptor's field array.
std::uint16_t FLDOFFSET(const RD* rd, std::uint16_t n);
std::int16_t RDICOMP(const RD* rd, const std::uint8_t* a, const std::uint8_t* b,
                     std::uint16_t length);
