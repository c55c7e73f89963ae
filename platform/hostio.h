// platform internals shared by its files: errno translation and the table
// of text-mode output handles. Calls only the host and the C++ library;
// called by the files of platform/ alone, never from outside it.
#pragma once

#include <cstddef>
#include <string>

// The DOS error number for the host's current errno.
int PlatDosError();
// The same for a given host error number.
int PlatDosErrorOf(int hostErr);

// The number hostfiles.h's functions give for a host error number: the
// DOS one, or one of its own where DOS has none that a user could act on.
int PlatHostErrorOf(int hostErr);

// The next step of a link: its target, taken from the link's folder when
// relative. False when the path is no link.
bool PlatNextLink(const std::string& path, std::string* next);

// In a child process: forgets the named temporary outputs, which only the
// parent that made them removes or puts in place.
void PlatForgetOutputs();

// Writes all n bytes to a host descriptor, retrying on interruption and
// short writes. 0 or a DOS error number.
int PlatWriteAll(int fd, const char* buf, std::size_t n);

// The descriptor moved above 0 to 2, which belong to the console even when
// the parent left them closed (the engine also reads handle 0 as "closed");
// the original is closed. -1 with errno set when it cannot be moved.
int PlatAboveStandardHandles(int fd);

// Text-mode output handles: registered at open, translated and buffered on
// write, flushed and forgotten at close.
bool PlatIsTextHandle(int fd);
void PlatRegisterText(int fd);
int PlatTextWrite(int fd, const char* buf, std::size_t n);
// Bytes already translated: the buffer is written out first, then these.
int PlatTextWriteThrough(int fd, const char* buf, std::size_t n);
int PlatTextClose(int fd);
