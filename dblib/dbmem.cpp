// dblib's allocator: malloc and calloc behind a countdown that tests set.
#include "dblib/dbmem.h"

#include <cstdlib>

int DBfailAllocAt = 0;

namespace {

bool FailThisOne() { return DBfailAllocAt > 0 && --DBfailAllocAt == 0; }

}  // namespace

void* DBmalloc(std::size_t size) { return FailThisOne() ? nullptr : std::malloc(size); }

void* DBcalloc(std::size_t count, std::size_t size) { return FailThisOne() ? nullptr : std::calloc(count, size); }
