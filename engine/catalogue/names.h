// engine/catalogue/names.h: table names and the names of a table's files.
//
// Owns the path-string operations (splitting, joining, changing and removing
// extensions), the canonical full name of a table file (REALNAME: lower-case
// drive, colon, absolute directory between backslashes, name, extension), the
// validity rules for table and file names with their error codes, and the
// file names that belong to one table. Calls the OS layer (current drive,
// current directory, directory search, directory test), the error functions
// of the core and the character order (catalogue/charorder, strutil).
// Called by the descriptor queries and loading, the header format (READRD
// canonicalises the name it is given), the table-operation checks, table
// open and information; installs REALNAME as the OS layer's upcall.
//
// All names are NUL-terminated 8-bit strings; backslash and slash both split
// a path; only the final component's extension is ever touched. A
// destination has room for FULLNAMESIZE + 1 bytes (80) unless said otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

// A full name is at most 78 characters: drive 2, directory 64, name 8,
// extension 4 with its dot. FULLNAMESIZE counts the NUL.
inline constexpr std::size_t FULLNAMESIZE = 79;
inline constexpr std::size_t NAMEBUFSIZE = 80;  // the engine's local name buffers
inline constexpr std::size_t DIRBUDGET = 65;    // a canonical directory and its NUL

extern const char FILEDELIMS[];  // the two path separators
extern const char DBE[];         // "DB", the extension of a table file
extern const char PXE[];         // "PX", the extension of a primary index
// The punctuation allowed in names besides letters and digits (18 characters).
extern const char NAMEPUNCT[];

// dst = src with the final component's extension replaced by a dot and ext
// (ext without its dot); a dot is appended first when there is none. dst may
// be src.
void CHGEXT(char* dst, const char* src, const char* ext);
void CHGEXTDB(char* dst, const char* src);
// Cuts the final component's extension, dot included; null is accepted.
void ZAPEXT(char* path);
// dst = the final component's extension without its dot, or "".
void GETEXTNODOT(char* dst, const char* path);
// 1 when the path's extension equals ext (without dot) ignoring case.
std::int16_t ISEXTEQUAL(const char* path, const char* ext);

// Fills the four parts of a path: drive ("c:" or ""), directory (up to and
// including the last separator), name, extension (from the last dot of the
// final component, dot included). Each destination has room for the path.
void PARSEFILENAME(const char* path, char* drive, char* dir, char* name, char* ext);
// dst = the four parts joined in that order.
void MAKEFILENAME(char* dst, const char* drive, const char* dir, const char* name,
                  const char* ext);
// dst = drive and directory of the path.
void EXTRACTDIR(char* dst, const char* path);

// dst = the full name of src (dst may be src). A relative directory is put
// behind the drive's current directory; each of the three joins must keep
// to 64 characters. A relative name on a drive that is not ready ends the
// current call with 1 "Drive not ready" (PXERROR); one whose joins would
// pass 64 characters (a working directory deeper than a DOS directory can
// be, or a relative part that makes the whole too long), or whose drive's
// directory has no DOS form, ends it with 114 "Invalid directory name".
// The result is never longer than FULLNAMESIZE - 1 characters.
void REALNAME(char* dst, const char* src);

// 1 when a plain file matches the path (DOS wildcards allowed), else 0.
std::int16_t FINDFILE(const char* path);
// 1 when the name is valid (extension allowed when extOk), else 0; no error.
std::int16_t CHECKNAME(const char* name, std::int16_t extOk);
// 1 when the path denotes a directory. A path found on disk as a directory
// gets a backslash appended in place, so it needs room for one more byte.
std::int16_t ISDIRNAME(char* path);
// 1 and dst = the full name of the table's .DB file, or 0 with 99.
std::int16_t VALTBLNAME(const char* name, char* dst);
// 1, or 0 with 99 when the path is a directory.
std::int16_t CKNOTDIRNAME(char* path);
// 1, or 0 with 108 (not a valid file name) or 99 (a directory).
std::int16_t ISVALFILENAME(const char* name);
// 1, or 0 with 1 "Drive not ready" when the path's drive does not answer.
std::int16_t CHKDRIVEREADY(const char* path);
