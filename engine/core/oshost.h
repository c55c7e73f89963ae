// engine/core/oshost.h: the OS layer's files named by host path.
//
// A client that names its tables the host's way (any length, any
// characters, links) and only reads them opens them here: by the host path
// as it stands, for reading only, so that a file without write permission,
// on a read-only mount or of another user opens as long as it may be read.
// Nothing here creates, truncates or writes a file. The handles count
// against the same budget as OSOPENRW's and are closed by OSCLOSE.
// Calls platform/ and errors.h; called by the descriptor layer (loading a
// table by host path) and the block pool (reopening its file on demand).
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/px.h"

// Opens an existing file by host path for reading only: 0, or the code of
// a failed open (OSOPENRW's translation; 70 when no handle can be had).
PXCODE OSOPENREAD(const char* hostPath, std::int16_t* handle);
// The same, raising the code.
std::int16_t OPENREAD1(const char* hostPath);
// The absolute form of a host path, links and dot components kept: 0, or
// the code of the failure (the working directory cannot be had).
PXCODE OSHOSTABSOLUTE(const char* hostPath, std::string* absolute);
// 1 when the host path names a directory.
std::int16_t OSHOSTISDIR(const char* hostPath);
// 1 and the path of the file beside hostPath named like it with the
// extension ext, in any letter case (the stem as written first, then the
// first spelling in byte order); -1 when several answer, none with the
// stem as written, so that none of them can be taken for it; else 0.
std::int16_t OSHOSTSIBLING(const char* hostPath, const char* ext, std::string* sibling);
