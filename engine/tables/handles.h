// engine/tables/handles.h: table handles, the handle list and the
// current-table context.
//
// A client holds an open table only through a 16-bit table handle: the low
// byte is the handle slot plus one, the high byte 0 for the table itself or
// the field number of a secondary index of it. The handle list FHNDLLIST
// holds one TBUF entry per slot; a slot is free while its descriptor is
// null. Validating a handle loads the current-table globals (CURRRD,
// CURRRCB, CURRTBUF, CURRBHNDL, CURRSXFLD, CURRSXRCB) through which the
// rest of the engine reaches the table. Also the small per-handle services
// built on them: field lookup by name, range checks, copying a result into
// a caller's buffer.
//
// The table open and close fill and clear the entries and own the list's
// creation and release (INITFHLIST, EXITFHLIST); this layer only reads and
// validates them. Calls the core (errors, memory, state), the character
// order (names ignore case), the descriptor queries, the cursor chain and
// the header accessors. Tells the descriptor release whether a handle
// holds a descriptor (HANDLEHOLDSRD).
// Called by the table checks, the cursor, record-buffer and field layers,
// and table open and close.
#pragma once

#include <cstdint>

#include "engine/core/px.h"
#include "engine/core/state.h"

struct RCB;
struct RD;
struct TBUF;

// Called on every other handle of a table that a handle changed: the entry,
// the change's operation code, its record number and two block numbers.
using SYNCROUTINE = void (*)(TBUF* entry, std::int16_t operation, std::int32_t recNum,
                             std::uint16_t block1, std::uint16_t block2);

// The size of the block that holds a handle's full name.
inline constexpr std::uint16_t TBUFNAMESIZE = 79;

// One handle slot. Every field is zero while the slot is free. The
// pointers come first and the 16-bit words last, so an entry is 64 bytes
// and a handle's entry is found with a shift.
struct TBUF {
  char* fullName;               // TBUFNAMESIZE bytes: the full name of the .DB file
  RD* rd;                       // the table's descriptor; null: the slot is free
  RCB* rcb;                     // the handle's own cursor
  RCB* cachedSxRcb;             // the cursor found for cachedSxFld
  std::uint8_t* sxBits;         // SXALLOC(numFields): bit n-1 set while the
                                //   secondary index on field n is open here
  SYNCROUTINE syncRoutine;      // chosen at open
  std::uint32_t imAreaData;     // multi-user image area information: 0 here
  std::uint16_t imAreaNum;      // multi-user record image area: 0 here
  std::uint16_t shared;         // 1: image area or shared file; 0 here
  std::uint16_t cachedSxFld;    // the index field looked up last
  std::uint16_t saveEveryChange;
  std::uint16_t indexId;        // 0, or the index field asked for at open
};
static_assert(sizeof(TBUF) == 64 || sizeof(void*) != 8, "a handle's entry is 64 bytes on a 64-bit host");

// MAXTABLES entries while the engine runs, else null.
extern TBUF* FHNDLLIST;

// The current table, set by SETHANDLEGLOBALS (and by table open for a new
// table); kept between calls, though every call that takes a handle sets
// them again. The six live side by side, the descriptor and the cursor in
// the order of an entry's, so that a handle check sets them with few
// stores; each is reached by its own name.
struct CURRTABLE {
  RD* rd;
  RCB* rcb;
  TBUF* tbuf;
  RCB* sxRcb;
  std::int16_t bhndl;
  std::uint16_t sxFld;
};
extern CURRTABLE PXCURRTABLE;
inline constexpr RD*& CURRRD = PXCURRTABLE.rd;
inline constexpr RCB*& CURRRCB = PXCURRTABLE.rcb;
inline constexpr TBUF*& CURRTBUF = PXCURRTABLE.tbuf;
inline constexpr std::int16_t& CURRBHNDL = PXCURRTABLE.bhndl;   // slot number of the handle
inline constexpr std::uint16_t& CURRSXFLD = PXCURRTABLE.sxFld;  // the handle's index field, 0 for the table
inline constexpr RCB*& CURRSXRCB = PXCURRTABLE.sxRcb;           // the cursor on that index, or null

// The handle encoding.
inline constexpr std::uint16_t BASEHANDLE(TABLEHANDLE th) { return static_cast<std::uint16_t>(th & 0xFFu); }
inline constexpr std::uint16_t SXFLDNUM(TABLEHANDLE th) { return static_cast<std::uint16_t>(th >> 8); }
inline constexpr TABLEHANDLE SXHANDLE(TABLEHANDLE th, std::uint16_t field) {
  return static_cast<TABLEHANDLE>((field << 8) | th);
}
inline constexpr bool ISSXHANDLE(TABLEHANDLE th) { return SXFLDNUM(th) != 0; }

// The entry of a slot, its descriptor and its cursor.
inline TBUF* HANDLEPTR(std::int16_t slot) { return &FHNDLLIST[slot]; }
inline RD* RDOFHANDLE(std::int16_t slot) { return FHNDLLIST[slot].rd; }
inline RCB* RCBOFHANDLE(std::int16_t slot) { return FHNDLLIST[slot].rcb; }

// Makes the slot's entry the current table, on the index field given (0:
// the table itself), with the index cursor the entry cached last. Both
// the inline handle check and SETHANDLEGLOBALS set the current table
// through this. The slot and the index field are stored one by one: a
// single 32-bit store of both measured no faster (bench/micro HandleCheck).
inline void SETCURRENT(TBUF* entry, std::int16_t slot, std::uint16_t sxFld) {
  CURRRD = entry->rd;
  CURRRCB = entry->rcb;
  CURRTBUF = entry;
  CURRSXRCB = entry->cachedSxRcb;
  CURRBHNDL = slot;
  CURRSXFLD = sxFld;
}

// Every validation: 1 with the current globals set, or 0 with 76 (or 96
// from SETHANDLEGLOBALS).
std::int16_t ISVALIDHANDLEFULL(TABLEHANDLE th);

// 1 with the current globals set, or 0 with 76 (or 96 from
// SETHANDLEGLOBALS). Nearly every check names an open table itself, on an
// entry whose index cache names the table too; that case is inline and
// sets the globals as SETHANDLEGLOBALS would. Anything else takes every
// test of the full validation.
[[gnu::always_inline]] inline std::int16_t ISVALIDHANDLE(TABLEHANDLE th) {
  TBUF* list = FHNDLLIST;
  // MAXTABLES is 1 to 64, so its low byte is the slot count and one
  // unsigned test finds a slot in range with no index field in the upper
  // byte (handle 0 wraps round to a slot far out of range). A count of 256
  // or more would only send some handles the long way.
  std::uint32_t slot = th - 1u;
  if (slot < static_cast<std::uint8_t>(MAXTABLES) && list != nullptr) {
    TBUF* entry = &list[slot];
    if (entry->rd != nullptr && entry->cachedSxFld == 0) {
      SETCURRENT(entry, static_cast<std::int16_t>(slot), 0);
      return 1;
    }
  }
  return ISVALIDHANDLEFULL(th);
}
// 1 when the handle names the table, or an index field within the table's
// field count whose bit is set in the entry; else 0 (no code).
std::int16_t ISVALIDSXHANDLE(TABLEHANDLE th);
// Sets the current globals for a handle whose entry holds a descriptor;
// 1, or 0 with 96 when a secondary index is missing or stale (1 while a
// table close runs).
std::int16_t SETHANDLEGLOBALS(TABLEHANDLE th);

// A zeroed bit block for a table of that many fields (fields / 8 + 1
// bytes). Raises 40 when memory is short.
std::uint8_t* SXALLOC(std::uint16_t fieldCount);
std::int16_t SXINUSE(std::int16_t slot, std::uint16_t field);
void SETSXINUSE(std::int16_t slot, std::uint16_t field, std::int16_t on);
std::int16_t ANYSXINUSE(std::int16_t slot);
// The cursor on the secondary index the slot's entry was opened with, or
// null for an entry opened on the table itself.
RCB* SXRCBOFHANDLE(std::int16_t slot);

// The number of the first field named so, ignoring case; 0 with 74.
std::uint16_t NUMFLD(const RD* rd, const char* name);
// 1 when lower <= value <= upper, else 0 with 31.
std::int16_t CKRANGEVAL(std::uint32_t value, std::uint32_t lower, std::uint32_t upper);
// Copies the string with its NUL when it is shorter than size; else 0 with
// 117 and the destination untouched.
std::int16_t BUFCOPY(char* dst, const char* src, std::int16_t size);
// 1 with 105 when the current table has no records; else 0.
std::int16_t CURRRDEMPTY();
// The number in decimal, padded on the left with 0 to the width; the
// number must fit (multi-user lock names only).
void NUMTOASCIIFLD(std::int32_t number, char* dst, std::int16_t width);

// 1 when a handle slot holds the descriptor, else 0 (also while there is
// no handle list): a descriptor in use is not released.
std::int16_t HANDLEHOLDSRD(const RD* rd);
