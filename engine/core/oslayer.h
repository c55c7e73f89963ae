// engine/core/oslayer.h: the operating-system layer.
//
// All contact between the engine and the host's file services. Two levels:
// the system functions (OS...) make one platform call each and translate a
// failure into an engine error code; they never raise, except that a bad
// handle, access code or argument is an internal error. The functions with
// a trailing 1 or 2 sit on top and raise the code (PXERROR); those with a
// trailing NC report failure in their result instead. The layer also keeps
// the budget of DOS file handles (AVAILHANDLES, state.h) and the install
// and remove steps of the DOS handlers, which do nothing on this host.
// Calls platform/, errors.h, and the upcalls of the descriptor and names
// layers (upcalls.h). The only engine code that reaches the host; every
// layer above calls it for files, directories and drives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/core/px.h"

// The most DOS handles the engine ever uses.
inline constexpr std::int16_t OSMAXHANDLES = 20;
// The open mode every table file is opened with (deny none).
inline constexpr std::int16_t OSDENYNONE = 0x40;

// Translations of a failure's DOS error number (as platform/ reports it):
// for a failed open, and for any other failed call. CALLERRCODE raises the
// internal errors 6, 12 and 19 for a bad handle, access code or argument
// unless HW_ERROR_CODE is set.
PXCODE OPENERRCODE(int dosError);
PXCODE CALLERRCODE(int dosError);

// File handles. Each returns 0 or an engine code.
PXCODE OSOPENRW(const char* name, std::int16_t mode, std::int16_t* handle);
// The open both OSOPENRW and the host-path open make: `open` (a platform
// open giving a host descriptor or a DOS error) against the handle budget,
// closing the table files and trying again when the budget or the host
// runs out. 0 or the engine code of the failed open.
PXCODE OSOPENBUDGETED(int (*open)(const char* name, int* fd), const char* name, std::int16_t* handle);
PXCODE OSCREATE(const char* name, std::int16_t* handle);
PXCODE OSCLOSE(std::int16_t handle);
PXCODE OSREAD(std::int16_t handle, void* buf, std::uint16_t n, std::uint16_t* count);
PXCODE OSWRITE(std::int16_t handle, const void* buf, std::uint16_t n, std::uint16_t* count);
// origin 0 start, 1 current, 2 end. A position that does not fit 32 bits
// signed is a failure (5).
PXCODE OSSEEK(std::int16_t handle, std::int32_t position, std::int16_t origin,
              std::int32_t* newPosition);
// A file that does not exist counts as deleted.
PXCODE OSUNLINK(const char* name);
// Closes every open table's DOS files (descriptor layer); 1 when a handle
// is free afterwards.
std::int16_t CLOSEALLHANDLES();

// Directory search: normal files only (no directories, no hidden files:
// on this host, names beginning with a dot), whose names have DOS 8.3
// form, matched against the pattern's final component with the DOS
// wildcards * and ? ignoring letter case. Entries come in byte order of
// their names.
inline constexpr std::size_t OSNAMESIZE = 13;  // 8.3 name and its NUL
struct OSSEARCH {
  std::vector<std::string> found;
  std::size_t next;
  std::string current;
};
std::int16_t OSDIRFIRST(const char* pattern, OSSEARCH* search);  // 0 found, -1 none
std::int16_t OSDIRNEXT(OSSEARCH* search);                        // 0 found, -1 no more
std::int16_t OSCURRFILE(const OSSEARCH* search, char* name);     // name: OSNAMESIZE bytes; 0
// True when a DOS pattern's final component matches an 8.3 file name.
bool OSWILDMATCH(const char* pattern, const char* fileName);

// Drives: one drive, C:, the current one; its root is the host's root.
std::int16_t OSISDOSDIR(const char* name);  // non-zero: exists and is a directory
// The current directory of a drive (0 current, 3 C:), without drive letter
// and leading backslash: 0, or -1 when the drive is invalid or the
// directory does not fit the buffer with its NUL, or OSCURDIRNODOSFORM when
// the drive answered but its directory has no DOS form (a host name in it
// holds a backslash); the buffer is then left as it was.
inline constexpr std::int16_t OSCURDIRNODOSFORM = 1;
std::int16_t OSGETCURDIR(std::int16_t drive, std::span<char> buf);
// 1 when a name is on the host's one drive (no drive, or C:), else 0. A
// name on any other drive is never looked up on the host: every file call
// on it fails as DOS fails a call on an invalid drive (error 15).
std::int16_t ONHOSTDRIVE(const char* name);
std::int16_t OSGETDISK();                    // 0 for A, 1 for B ...: always 2
std::int16_t OSISWRITABLE(const char* name); // always 1

// Start-up and the per-call handler steps.
void OSINIT(std::int16_t maxFiles);  // AVAILHANDLES = min(maxFiles, 20)
void OSSETHWHNDL();
void OSSAVEHWHANDLER();
void OSRESTOREHWHANDLER();
void OSSAVECBRKHANDLER();
void OSRESTORECBRKHANDLER();
extern std::int16_t CBRKHANDLER;  // break checking was on and must be put back
// The engine's critical-error handler: what it does when DOS reports a
// hardware failure (0 write-protected, 2 drive not ready, other). Records
// the code in HW_ERROR_CODE, PX_ERROR_CODE and INT_ERROR_CODE and returns
// it; the call in progress then fails. Nothing on this host calls it.
PXCODE pxHWHandler(std::int16_t criticalError);
// Asked at the entry of every public call, hence inline. The host gives
// no fixed stack to measure against, and the steps around a client call
// have nothing to do here.
inline std::int16_t OSCKSTK(std::uint16_t) { return 1; }  // 1: more than n bytes of stack remain
inline void OSPRECLIENTCALL() {}
inline void OSPOSTCLIENTCALL() {}

// The raising functions.
std::int16_t OPEN1(const char* name, std::int16_t mode);  // the mode is not used
std::int16_t CREAT1(const char* name);
void CLOSE1(std::int16_t handle);
std::uint16_t READ1(std::int16_t handle, void* buf, std::uint16_t n);  // short at the end: no error
std::int32_t READNC(std::int16_t handle, void* buf, std::uint16_t n);  // bytes, or -1
std::uint16_t WRITE1(std::int16_t handle, const void* buf, std::uint16_t n);
std::uint16_t WRITENC(std::int16_t handle, const void* buf, std::uint16_t n);  // 0 on failure
std::int32_t LSEEK2(std::int16_t handle, std::int32_t position);  // from the start
// Deletes a table file by its full name; any failure is internal error 217.
void UNLINK2(const char* name);
// 1 when the drive answers (0 current, 1 A ...); clears INT_ERROR_CODE so
// that probing a drive only reports.
std::int16_t DRIVEREADY(std::int16_t drive);
// 0 for c <= 0, else the upper-case letter - 64 (A is 1).
std::int16_t LETTERTONUMBER(int c);
