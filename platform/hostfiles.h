// platform: the host services of the converter that writes for today's
// tools (tablecat), beyond the DOS stand-in of platform.h.
//
// Owns the size of an open file, outputs (hostoutput.cpp: written through,
// or temporary files put in place over their final name), directories and
// their listing, streams held as files (hostfolders.cpp), scratch files and
// the names a library opens them by (hostscratch.cpp), child processes, the
// clock, the processor count, the terminal on standard error and the send
// buffer of a database's socket. Host paths are opened and their
// companions found by platform.h's host-name calls (PlatOpenReadHost,
// PlatSiblingHost, PlatIsDirHost), which the engine shares. Like the rest
// of platform/, it is the only code here that speaks to the host; it calls
// nothing of this project but platform.h.
//
// Functions that can fail return 0 or a DOS error number of platform.h
// (PLAT_ENOENT, PLAT_EACCES, ...), as the handle calls do, so that one
// table of messages serves every caller; or one of the numbers below, for
// what a converter's user must be told and DOS had no number for. Only the
// functions of this file give them: the engine's own mapping is untouched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int PLAT_HOST_NAMETOOLONG = 256;  // a name longer than the file system allows
inline constexpr int PLAT_HOST_INTHEWAY = 257;     // a file where a folder must be
inline constexpr int PLAT_HOST_READONLY = 258;     // a read-only file system
inline constexpr int PLAT_HOST_ISFOLDER = 259;     // a folder where a file must be
inline constexpr int PLAT_HOST_NOSPACE = 260;      // the file system is full

// The size of an open file.
int PlatFileSize(int handle, std::uint64_t* size);

// True when the path names something that exists (links not followed).
bool PlatHostExists(const std::string& hostPath);
// True when both paths exist and are one file.
bool PlatSameHostFile(const std::string& a, const std::string& b);
// Which file a path names (links followed), or which folder it lies in:
// `known` is false when there is none.
struct PlatFileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool known = false;
  bool operator<(const PlatFileId& o) const { return device != o.device ? device < o.device : inode < o.inode; }
};
PlatFileId PlatHostFileId(const std::string& hostPath);
PlatFileId PlatHostFolderId(const std::string& hostPath);
// Where a path leads through its links, the last of which may name nothing
// yet; the path itself when it is no link.
std::string PlatLinkEnd(const std::string& hostPath);
// Makes the directory and any missing parents; when a file is in the way
// (PLAT_HOST_INTHEWAY), `inTheWay` names it.
int PlatMakeDirs(const std::string& hostPath, std::string* inTheWay);

// A folder's entries (hostfolders.cpp), "." and ".." left out, in byte
// order of their names. A link is followed to tell its kind and marked.
enum class PlatEntryKind { kFile, kFolder, kOther };
struct PlatEntry {
  std::string name;
  PlatEntryKind kind = PlatEntryKind::kOther;
  bool link = false;
};
int PlatListFolder(const std::string& hostPath, std::vector<PlatEntry>* entries);
// The names in a path's folder that are its last component in another
// ASCII letter case.
std::vector<std::string> PlatOtherCases(const std::string& hostPath);
// True when the path names something that is neither a regular file nor
// a folder (a FIFO, a device, a link to a pipe such as /dev/stdin).
bool PlatIsStreamHost(const std::string& hostPath);
// A path by which a stream can be read as a file: its bytes copied into
// an unnamed temporary file, open for the rest of the run. An empty
// `hostPath` is standard input, which is read where it is when it is a
// regular file.
int PlatHoldStream(const std::string& hostPath, std::string* readable);

// An output being written. One that is not a regular file (a device, a
// FIFO, a terminal), or a link to one, or a link to a descriptor of this
// process (/dev/stdout, /dev/fd/N, /proc/self/fd/N), is written through:
// replacing it would destroy it, and writing through the descriptor itself
// keeps what the shell asked for (> empties, >> appends). Any other is a
// temporary file in the folder of the file the path leads to (a link
// stays a link), put in place over it only when it is done: unnamed where
// the file system allows, so that even a kill leaves nothing; else under a
// short name of its own, removed on INT, TERM, HUP and PIPE.
struct PlatOutput {
  int handle = -1;
  std::string final;  // what the temporary file becomes; empty when written through
  std::string temp;   // the temporary file's name; empty while it has none
  int unnamed = -1;   // a handle on the unnamed temporary file, once its writer is closed
};
// A replaced file's permission bits are kept; a new one gets 0666 less
// the umask.
int PlatOpenOutput(const std::string& hostPath, PlatOutput* out);
// Closes the writing handle: an error here means the output is incomplete.
int PlatCloseOutput(PlatOutput* out);
// Puts a closed temporary file in place in one step; nothing to do for an
// output written through.
int PlatPlaceOutput(PlatOutput* out);
// Removes whatever is left of a temporary file (after a failure).
void PlatDropOutput(PlatOutput* out);

// For a library that opens its output by name: a handle's name under
// /proc/self/fd, which opens the same file again (an unnamed one too).
std::string PlatHandlePath(int handle);
// True when a handle is a regular file, empty, at its start and not
// appending: a library may then write it anew from the start through its
// name without losing anything or going where the shell did not ask.
bool PlatHandleIsFreshFile(int handle);
// The folder for scratch files: $TMPDIR, else /tmp.
std::string PlatScratchFolder();
// A scratch file in the folder, open for reading and writing and without
// a name, so that nothing of it is left behind whatever happens; its
// PlatHandlePath opens it again. Closed with PlatClose.
int PlatOpenScratch(const std::string& folder, int* handle);

// True when standard error is a terminal.
bool PlatErrorIsTerminal();
// True when `hostPath` names a terminal (empty: standard output). Only a
// character device is opened to ask, and never written.
bool PlatOutputIsTerminal(const std::string& hostPath);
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

// Asks the host to hold up to `bytes` of unsent data on the connected
// socket `socket` (as far as the host allows; nothing when it refuses):
// rows being made while the server still reads the last ones.
void PlatWidenSendBuffer(int socket, int bytes);
