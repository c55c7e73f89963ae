// engine/tables/tblcheck.h: the checks run before a table is opened,
// the search for an open handle on a table, and the password list.
//
// CKTBLOP takes the name a caller gave to its canonical full name, tests
// the drive and writability, finds or loads the descriptor and checks the
// caller's password rights. A failure stores its code and answers 0; it
// does not unwind (the descriptor lookup may raise for memory or I/O).
// Calls the names layer, the descriptor lookup (through STUB_REGFINDREL),
// the handle list, the hooks and the OS layer. Called by table open and the
// table information calls.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/px.h"

struct RD;

// The password list: PASSX codes in PASSTAB. Nothing in this program adds
// one, so an enciphered table is always refused.
inline constexpr std::int16_t MAXPASSWORDS = 50;
extern std::array<std::uint32_t, MAXPASSWORDS> PASSTAB;
extern std::int16_t PASSX;

// Lock modes of a check.
inline constexpr std::int16_t LOCK_EXCLUSIVE = 1;
inline constexpr std::int16_t LOCK_OPEN = 2;  // a table open, the only one used here

// The index id that matches every handle in the open-handle search.
inline constexpr std::int16_t ANYINDEXID = -1;

// The table handle of an open handle on the table with that index id, else
// 0; an invalid name gives 0 with 99.
TABLEHANDLE FINDSXMHANDLE(const char* name, std::int16_t indexId);
// The descriptor of a handle open on the table with index id 0, else null.
RD* GETOPENRD(const char* name);

// The checks before a table open. The extension of the name's final
// component is cut in the caller's buffer; fullName (room for 80 bytes)
// gets the full name of the .DB file; *rd the descriptor (null on
// failure). 1, or 0 with the code set.
std::int16_t CKTBLOP(char* name, char* fullName, RD** rd, std::int16_t lockMode,
                     std::int16_t writeCheck, std::int16_t registerFlag);

// The password rights a table open needs: 1, or 0 with 21. A table whose
// code is in the password list gets full rights here.
std::int16_t HASRIGHTS(RD* rd);
// 1, or 0 with 22 when the table is marked write protected.
std::int16_t NOTWRITEPROTECTED(const RD* rd);
// 1 when the table's encryption code is in the password list.
std::int16_t INPASSTAB(std::uint32_t code);
