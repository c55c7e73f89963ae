// engine/core/osahead.h: the read-ahead of the operating-system layer.
//
// Blocks of a table are read one at a time, each after a seek to its
// place. Where the reads run through one file in order, this part of the
// OS layer reads the next 64 KB in one system call and serves the blocks
// from there, and the seeks between them cost no system call either: the
// file's position is kept here and handed to the host only when another
// call needs it. A write, a create or a delete anywhere, a seek relative
// to the current position or the end, or a seek to another file drops
// what was read ahead, so no read is ever served bytes older than the
// file's. One buffer for the whole engine, one file at a time.
// Calls platform/ alone; called by the OS layer's own file calls
// (oslayer.cpp), nothing else.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t OSAHEADSIZE = 64 * 1024;

// An absolute seek on the file being read ahead: 1 when it is taken here
// (its new position in *newPosition), 0 when the caller must seek on the
// host (the read-ahead is then dropped).
std::int16_t OSAHEADSEEK(std::int16_t handle, std::int32_t position, std::int32_t* newPosition);
// After an absolute seek on the host: the read-ahead follows this file.
void OSAHEADFOLLOW(std::int16_t handle, std::int32_t position);
// A read: 1 when this file is the one followed, so the read was made here
// (*dosError 0 or the platform's DOS error number), 0 otherwise.
std::int16_t OSAHEADREAD(std::int16_t handle, void* buf, std::uint16_t n, std::uint16_t* count,
                         int* dosError);
// Drops what was read ahead and hands the file's position to the host.
void OSAHEADDROP();
// The file is being closed: forgotten without a seek.
void OSAHEADCLOSE(std::int16_t handle);
