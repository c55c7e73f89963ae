// Error codes, their texts, and raising engine and internal errors.
#include "engine/core/errors.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/core/exstack.h"
#include "engine/core/hooks.h"
#include "engine/core/state.h"
#include "engine/core/upcalls.h"

std::array<char, ERRFILESIZE> ERRFILE{};

namespace {

struct MessageOf {
  std::int16_t code;
  std::string_view text;
};

// Every defined code with its text, in code order; the codes missing here
// are undefined.
constexpr MessageOf kMessages[] = {
    {0, "No error"},
    {1, "Drive not ready"},
    {2, "Directory not found"},
    {3, "File is busy"},
    {4, "File is locked"},
    {5, "Could not find file"},
    {6, "Table is corrupted"},
    {7, "Primary index is corrupted"},
    {8, "Primary index is out of date"},
    {9, "Record is locked"},
    {10, "Sharing violation"},
    {11, "Sharing violation"},
    {12, "No access to directory"},
    {13, "Sort for index different from table"},
    {14, "Single user but directory is shared"},
    {15, "Multiple network control files found"},
    {21, "Insufficient password rights"},
    {22, "Table is write protected"},
    {30, "Data type mismatch"},
    {31, "Argument is out of range"},
    {33, "Invalid argument"},
    {40, "Not enough memory to complete operation"},
    {41, "Not enough disk space to complete operation"},
    {50, "Another user deleted record"},
    {70, "No more file handles available"},
    {72, "No more table handles available"},
    {73, "Invalid date given"},
    {74, "Invalid field name"},
    {75, "Invalid field handle"},
    {76, "Invalid table handle"},
    {78, "Engine not initialized"},
    {79, "Previous fatal error; cannot proceed"},
    {81, "Table structures are different"},
    {82, "Engine already initialized"},
    {83, "Unable to perform operation on open table"},
    {86, "No more temporary names available"},
    {89, "Record was not found"},
    {94, "Table IS indexed"},
    {95, "Table is NOT indexed "},
    {96, "Secondary index is out of date"},
    {97, "Key violation"},
    {98, "Could not login on network"},
    {99, "Table name is invalid"},
    {101, "End of table"},
    {102, "Start of table"},
    {103, "No more record handles available"},
    {104, "Invalid record handle"},
    {105, "Operation on empty table"},
    {106, "Invalid lock code"},
    {107, "Engine not initialized with PXNetInit"},
    {108, "Invalid file name"},
    {109, "Invalid unlock"},
    {110, "Invalid lock handle"},
    {111, "Too many locks on table"},
    {112, "Invalid sort order table"},
    {113, "Invalid net type"},
    {114, "Invalid directory name"},
    {115, "Too many passwords specified"},
    {116, "Invalid password"},
    {117, "Buffer is too small for result"},
    {118, "Table is busy"},
    {119, "Table is locked"},
    {120, "Table was not found"},
    {121, "Secondary index was not found"},
    {122, "Secondary index is corrupted"},
    {123, "Secondary index already open"},
    {124, "Disk is write protected"},
    {125, "Record too big for index"},
    {126, "General hardware error"},
    {127, "Not enough stack space to complete operation"},
    {128, "Table is full"},
    {129, "Not enough swap buffer space to complete operation"},
    {130, "Table is SQL replica"},
    {131, "Too many clients for the Engine DLL"},
    {132, "Exceeds limits specified in WIN.INI"},
    {133, "No more slots for file handle remapping"},
    {134, "Can't share the network control file -- is SHARE.EXE loaded?"},
    {135, "Don't run Engine in Windows real mode"},
    {136, "Can't modify table open on non-maintained secondary index"},
};

// 79 texts; the last three slots stay empty.
static_assert(std::size(kMessages) == MESSAGESLOTS - 3);

// Slots are numbered by position in kMessages, so code 15 has slot 15 but code 21, the next one
// defined, has slot 16. Every entry starts at -1 because 0 is a real slot.
constexpr std::array<std::int16_t, ERRMAPSIZE> BuildMap() {
  std::array<std::int16_t, ERRMAPSIZE> map{};
  for (auto& slot : map) slot = -1;
  std::int16_t slot = 0;
  for (const MessageOf& m : kMessages) map[static_cast<std::size_t>(m.code)] = slot++;
  return map;
}

constexpr std::array<std::array<char, MESSAGESIZE>, MESSAGESLOTS> BuildMessages() {
  std::array<std::array<char, MESSAGESIZE>, MESSAGESLOTS> slots{};
  std::size_t slot = 0;
  // Walks kMessages in the same order as BuildMap; the slot numbers of the two tables agree only
  // because of that.
  for (const MessageOf& m : kMessages) {
    // Each text fits its slot with the NUL (checked at compile time).
    if (m.text.size() >= MESSAGESIZE) throw "message too long";
    // The NUL is not copied: the array starts zeroed, and the size check leaves at least one zero
    // after the text.
    for (std::size_t i = 0; i < m.text.size(); ++i) slots[slot][i] = m.text[i];
    ++slot;
  }
  return slots;
}

// "Internal error no :" followed by blanks; the number goes at offset 25.
constexpr std::array<char, INTERRORSIZE> BuildInterror() {
  std::array<char, INTERRORSIZE> text{};
  constexpr std::string_view head = "Internal error no :";
  // Stops one short of the end so that the last byte stays NUL. The head takes 19 characters, so
  // blanks fill offsets 19 to 58.
  for (std::size_t i = 0; i + 1 < INTERRORSIZE; ++i) text[i] = i < head.size() ? head[i] : ' ';
  return text;
}

// Clears the whole buffer first, so a null name leaves it empty and a shorter name leaves nothing
// of the previous one. At most 78 bytes are copied, which keeps the final NUL.
void CopyTruncated(std::array<char, ERRFILESIZE>& to, const char* from) {
  to.fill('\0');
  if (from == nullptr) return;
  std::size_t n = std::strlen(from);
  if (n > to.size() - 1) n = to.size() - 1;
  std::memcpy(to.data(), from, n);
}

}  // namespace

// Building the tables at compile time also turns a code above 136 or an oversized text into a
// compile error.
constinit const std::array<std::int16_t, ERRMAPSIZE> ERRMAP = BuildMap();
constinit const std::array<std::array<char, MESSAGESIZE>, MESSAGESLOTS> MESSAGES = BuildMessages();
std::array<char, INTERRORSIZE> INTERROR = BuildInterror();
const char UNDEF[] = "Undefined errorcode";

// Code 21 maps to slot 16 and returns its text, code 16 maps to -1 and returns UNDEF, and 232 is
// written into INTERROR. The result points to static storage, so the caller must not free it.
extern "C" const char* PXERRMSG(PXCODE code) {
  if (code >= 0 && code < ERRMAPSIZE) {
    std::int16_t slot = ERRMAP[static_cast<std::size_t>(code)];
    return slot < 0 ? UNDEF : MESSAGES[static_cast<std::size_t>(slot)].data();
  }
  if (code >= 200 && code <= 250) {
    // The NUL written after the digits ends the text there, cutting off the remaining blanks.
    std::snprintf(INTERROR.data() + INTERRORNUMAT, INTERROR.size() - INTERRORNUMAT, "%d", code);
    return INTERROR.data();
  }
  return UNDEF;
}

std::int16_t SETPXERROR(PXCODE code) {
  PX_ERROR_CODE = code;
  return 0;
}

// The code must be stored before CHECKEX, which leaves by throwing. The catching side then finds
// it in PX_ERROR_CODE.
void PXERROR(PXCODE code) {
  PX_ERROR_CODE = code;
  SETEX(EX_ENGINE);
  CHECKEX();
  EXFATAL(232);  // CHECKEX returns only when nothing is pending, which SETEX rules out
}

// INTERR absorbs errors from its own clean-up and removes its catch point before returning, so
// CHECKEX here unwinds to the caller's catch point. If the engine is already halted, INTERR
// records nothing, but the unwinding still takes place.
void INTERNERR(PXCODE code) {
  INTERR(code);
  SETEX(EX_INTERNAL);
  CHECKEX();
  EXFATAL(232);
}

// The name is copied first because INTERNERR does not return.
void INTERNFERR(const char* fileName, PXCODE code) {
  CopyTruncated(ERRFILE, fileName);
  INTERNERR(code);
}

void INTERR(PXCODE code) {
  if (ISAM_STATE == ISAM_HALTED) return;
  CATCHPOINT local{};
  PUSHEX(&local);
  // An error raised by the clean-up unwinds to `local`: the rest is skipped.
  (void)EXTRY(local, [code] {
    PX_ERROR_CODE = code;
    // An engine error raised by the clean-up overwrites PX_ERROR_CODE through PXERROR, but leaves
    // this copy alone.
    HW_ERROR_CODE = code;
    // Must come before the upcalls: an internal error raised inside them then returns at the guard
    // above instead of starting the clean-up again.
    ISAM_STATE = ISAM_HALTED;
    if (ADDTBLRCB != nullptr) {
      RCB* opening = ADDTBLRCB;
      // Forget it first, so that the table open's own clean-up cannot
      // close the same cursor a second time.
      ADDTBLRCB = nullptr;
      // The upcall is null until an upper layer installs it, so it is tested before use.
      if (UPCALL_RCLOSE != nullptr) UPCALL_RCLOSE(opening);
      STUB_ENDLOCKSEQ("addtbl");
    }
    // Runs last, after the half-opened cursor is closed; it is skipped if that closing unwinds.
    if (UPCALL_EXITISAMSTATE != nullptr) UPCALL_EXITISAMSTATE(1);
  });
  // Reached after a complete clean-up and after an unwind alike. The stack holds a pointer to
  // local, which must be gone before this frame ends.
  POPEX();
}

// Uses neither SETEX nor the upcalls, since both may need the exception stack that has just
// failed. Because abort runs no destructors or exit handlers, nothing is flushed or closed here.
void EXFATAL(PXCODE code) {
  PX_ERROR_CODE = code;
  HW_ERROR_CODE = code;
  ISAM_STATE = ISAM_HALTED;
  std::abort();
}
