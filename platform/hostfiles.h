// platform: the host services of the converter that writes for today's
// tools (tablecat), beyond the DOS stand-in of platform.h.
//
// Owns the size of an open file, temporary files renamed over their final
// name, directories, child processes, the clock, the processor count and
// the terminal on standard error. Host paths are opened and their
// companions found by platform.h's host-name calls (PlatOpenReadHost,
// PlatSiblingHost, PlatIsDirHost), which the engine shares. Like the rest
// of platform/, it is the only code here that speaks to the host; it calls
// nothing of this project but platform.h.
//
// Functions that can fail return 0 or a DOS error number of platform.h
// (PLAT_ENOENT, PLAT_EACCES, ...), as the handle calls do, so that one
// table of messages serves every caller.
#pragma once

#include <cstdint>
#include <string>

// The size of an open file.
int PlatFileSize(int handle, std::uint64_t* size);

// True when the path names something that exists (links not followed).
bool PlatHostExists(const std::string& hostPath);
// True when both paths exist and are one file.
bool PlatSameHostFile(const std::string& a, const std::string& b);
// Makes the directory and any missing parents.
int PlatMakeDirs(const std::string& hostPath);

// Creates a new, empty file in the folder of `finalPath`, named after it
// with a random part, for writing; its permissions are those a created
// file gets (0666 less the umask), so that renaming it over `finalPath`
// gives what a plain create would have.
int PlatCreateTempBeside(const std::string& finalPath, int* handle, std::string* tempPath);
// Opens an output that already exists and is no regular file (a device
// such as /dev/null, a FIFO, a terminal) for writing as it stands: such an
// output is written through, never replaced by a renamed temporary file.
// PLAT_ENOENT when the path names nothing, or a regular file or a
// directory, which take the temporary file's way.
int PlatOpenSpecialOutput(const std::string& hostPath, int* handle);
// Renames `from` over `to` in one step.
int PlatRenameOver(const std::string& from, const std::string& to);
int PlatRemoveFile(const std::string& hostPath);

// True when standard error is a terminal.
bool PlatErrorIsTerminal();
// Writes a whole message to standard error in one call, so that lines of
// processes that share it do not mix.
void PlatWriteError(const std::string& text);
// Monotonic seconds, for rates and redraw intervals.
double PlatSeconds();
// Processors this process may run on (at least 1).
unsigned PlatProcessorCount();

// Child processes. PlatStartChild runs `body(arg)` in a new process whose
// exit status is what it returns; the parent gets its id. PlatWaitChild
// waits for any child and gives its id and its exit status, or 128 plus
// the signal that ended it.
int PlatStartChild(int (*body)(void*), void* arg, int* pid);
int PlatWaitChild(int* pid, int* status);
