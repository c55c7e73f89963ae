// platform: the host's stand-in for the DOS file services.
//
// Owns every contact with the host operating system: file handles, reads,
// writes, seeks, text-mode output, deletion, file status, the mapping of DOS
// names onto host paths and of host error numbers onto DOS error numbers.
// It is the only code that includes POSIX headers or reads errno. It calls
// nothing of this project; the engine's OS layer, dblib and the programs
// call it.
//
// Every function that can fail returns 0 for success or a DOS error number
// (PLAT_ENOENT ... below). Handles are host descriptors above 2: the
// console's 0 to 2 are never handed out, even when they are closed.
//
// The host has one drive, C:, whose root is the host's root. A name on any
// other drive fails every file call with PLAT_EDRIVE and is never looked up
// on the host. Positions are 64-bit throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// DOS error numbers that host errors are mapped onto.
inline constexpr int PLAT_ENOENT = 2;    // file not found
inline constexpr int PLAT_ENOPATH = 3;   // path not found
inline constexpr int PLAT_EMFILE = 4;    // too many open files
inline constexpr int PLAT_EACCES = 5;    // access denied
inline constexpr int PLAT_EBADF = 6;     // invalid handle
inline constexpr int PLAT_EDRIVE = 15;   // invalid drive
inline constexpr int PLAT_EINVAL = 19;   // invalid argument
inline constexpr int PLAT_EOTHER = 31;   // general failure: any other host error
inline constexpr int PLAT_EBADNAME = 123; // a host name that no DOS name can carry
inline constexpr int PLAT_ENOTUNIQUE = 52; // duplicate name: several files answer to one name

// A DOS name (optional "c:" prefix, backslashes or slashes) as a host path,
// or PLAT_EDRIVE for a name on another drive ("d:x", "D:\\x").
// Components that do not exist under their exact spelling are matched
// against the directory ignoring ASCII letter case; the first match in
// byte order wins, and a component without a match is kept as given.
int PlatHostPath(const char* dosName, std::string* hostPath);

// Table and index files are regular files: anything else (a directory, a
// FIFO, a device) is refused with PLAT_EACCES before it is opened, so no
// open waits on it. A file without any write permission bit has the DOS
// read-only attribute: opening it for writing fails with PLAT_EACCES for
// every user, root included.
//
// Opens an existing table file for reading and writing, without translation.
int PlatOpenRW(const char* dosName, int* handle);
// Creates a table file (an existing one is truncated) for reading and writing.
int PlatCreate(const char* dosName, int* handle);
// Opens a write-only output file in DOS text mode: created when missing,
// truncated when present, every LF written becomes CR LF. A device or a
// pipe may take the output; a directory or a read-only file may not. Writes
// are buffered; a failure to write the buffer out is reported by the write
// that meets it or by PlatClose.
int PlatOpenTextOut(const char* dosName, int* handle);

// Host paths as they stand, for a program that names files the host's way:
// no drive, no DOS name rules, no matching of letter case, links and "."
// and ".." components left for the host to follow.
//
// Opens an existing table or index file by its host path for reading
// only, without translation. It must be a regular file, as for
// PlatOpenRW; its write permission does not matter.
int PlatOpenReadHost(const char* hostPath, int* handle);
// The absolute form of a host path: a relative one after the working
// directory, nothing else changed, so that a file beside it is looked for
// beside the name as given (not beside a link's target).
int PlatAbsoluteHost(const char* hostPath, std::string* absolute);
// True when the host path names a directory (also through a link).
bool PlatIsDirHost(const char* hostPath);
// The companion beside a host path: the file in its folder named like its
// final component with the last extension (from the last dot) replaced by
// `ext`, a dot added to a component without one, the whole name in any
// ASCII letter case ("t.db" finds "T.PX"). The folder is read once. Where
// several files answer, those whose stem is written as the path's win,
// the first of them in byte order ("T.PX" before "T.px"); where none of
// several is, PLAT_ENOTUNIQUE, with their names (the folder's part of the
// path as given, then each file's name, in byte order) in *ties when it
// is given. PLAT_ENOENT when no file answers. A folder that may be
// searched but not listed is asked for the stem as written alone.
int PlatSiblingHost(const char* hostPath, const char* ext, std::string* sibling,
                    std::vector<std::string>* ties = nullptr);

// Faults on purpose, for tests: 0, never; N > 0, the Nth read (PlatRead,
// PlatReadAt) or write (PlatWrite) from now fails once, reading or writing
// nothing, as a host I/O error does (PLAT_EOTHER).
extern int PlatFailReadAt;
extern int PlatFailWriteAt;

int PlatRead(int handle, void* buf, std::size_t n, std::size_t* got);
// Reads at an absolute position without moving the file position.
int PlatReadAt(int handle, std::uint64_t pos, void* buf, std::size_t n, std::size_t* got);
int PlatWrite(int handle, const void* buf, std::size_t n, std::size_t* put);
// Writes bytes that are already in the text file's form (every line feed
// preceded by its carriage return) without translating them: to a
// text-mode handle after what its buffer holds, so a caller that formats
// large pieces itself spares the translating copy. Any other handle takes
// them as PlatWrite does.
int PlatWriteTranslated(int handle, const void* buf, std::size_t n, std::size_t* put);
// origin: 0 start, 1 current position, 2 end of file.
int PlatSeek(int handle, std::int64_t offset, int origin, std::int64_t* newPos);
int PlatClose(int handle);

int PlatUnlink(const char* dosName);
// True when the name exists and is a directory.
bool PlatIsDir(const char* dosName);
// True when both names exist and are one host file: the same name in
// another letter case, a link, or another path to it.
bool PlatSameFile(const char* dosA, const char* dosB);

// True when standard output is a terminal (progress lines are then pushed
// out as they are printed).
bool PlatConsoleIsTerminal();

// Directory search and the working directory, for the engine's OS layer.
//
// The names of the plain files of a directory given by its DOS name ("" is
// the working directory): regular files (also through a symbolic link),
// not directories, and not hidden, which on the host means a name that
// begins with a dot. In byte order. 0 or a DOS error number (3 when the
// directory does not exist, 15 on another drive).
int PlatListFiles(const char* dosDir, std::vector<std::string>* names);
// The working directory as the current directory of drive C: its host
// names joined by backslashes, no drive and no leading backslash; empty at
// the root. PLAT_EBADNAME when one of its names holds a backslash: such a
// directory has no DOS form, and joining its names would name another one.
int PlatGetCwd(std::string* dosDir);
