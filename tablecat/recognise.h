// tablecat: recognising a table by its bytes. Owns the tests of a file's
// first bytes that tell a .DB table, a dBase-family .DBF table and
// anything else apart. Calls nothing; used by OpenTable and tests.
#pragma once

#include <cstddef>
#include <cstdint>

enum class TableKind { kNone, kDb, kDbf };

// The kind of the table whose first `n` bytes (at most the whole file,
// which is `fileSize` long) are at `head`.
TableKind RecogniseTable(const unsigned char* head, std::size_t n, std::uint64_t fileSize);

// How many first bytes RecogniseTable wants, when the file has them.
inline constexpr std::size_t kRecogniseBytes = 4096;
