// platform: reading files named by host paths, for the converters of
// today's tools that take any host name and never write their inputs.
//
// Owns read-only opens by host path (no DOS name mapping, no drive), the
// size of an open file, and finding a companion file beside another one by
// its stem in any letter case. Calls only the host; called by dblib's
// dBase-family reader and the programs. Results as in platform.h: 0 or a
// DOS error number.
#pragma once

#include <cstdint>
#include <string>

// Opens an existing regular file for reading only. Anything but a regular
// file is refused with PLAT_EACCES before it could block the open. Works on
// files without write permission and on read-only mounts.
int PlatOpenReadOnly(const char* hostPath, int* handle);

// The size in bytes of an open file.
int PlatFileSize(int handle, std::uint64_t* size);

// The regular file beside `hostPath` whose name is `hostPath`'s stem (its
// file name without its last extension) followed by `ext` (".DBT"), letter
// case ignored in the whole name. The exact spellings stem+EXT and
// stem+ext are tried first; otherwise the first match of the directory in
// byte order wins. PLAT_ENOENT when there is none.
int PlatFindBeside(const char* hostPath, const char* ext, std::string* found);
