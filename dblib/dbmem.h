// dblib: its heap allocations, all through here so that tests can make
// any one of them fail and check that the library cleans up after it.
// Calls only the C library's allocator. Called by dblib's own files; tests
// may set DBfailAllocAt, and nothing outside dblib allocates through it.
#pragma once

#include <cstddef>

// 0: allocations never fail on purpose. N > 0: the Nth allocation from now
// fails (once), as if memory ran out.
extern int DBfailAllocAt;

void* DBmalloc(std::size_t size);
void* DBcalloc(std::size_t count, std::size_t size);
