// tablecat: the .DBF reader. Owns the values of dBase-family tables as
// this program writes them: text decoded and trimmed, numbers as stored,
// ISO dates, logicals, blanks and unreadable values as null with counted
// warnings, deleted records skipped, kept or marked, records past the
// header's count named in a warning. Reads through dblib's read-only open;
// calls the code pages, the warnings and platform/ for the file's size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tablecat/reader.h"

// The table at `path`, which RecogniseTable took for a .DBF, or nullptr
// with the reason in *error.
std::unique_ptr<TableReader> OpenDbfTable(const std::string& path, const Options& options, Warnings& warnings,
                                          std::string* error);

// The number of `n` stored bytes in JSON's form in *text: a leading '+'
// and leading zeros dropped, ".5" as 0.5, "5." as 5, an exponent kept as
// written ("1.5E+03", which JSON reads as it is). A number stored in
// that form already (the common case) is given as the stored bytes
// themselves, without its blanks; any other is written at `out` (which
// needs n + 2 bytes).
enum class NumberForm { kNumber, kBlank, kOverflow, kUnreadable };
NumberForm NormalNumber(const char* stored, std::size_t n, char* out, std::string_view* text);
// The same for a field with 16 readable bytes from its start (whatever
// those past its end hold), as in dblib's window: a field of up to 16
// bytes is read in one vector.
NumberForm NormalNumberPadded(const char* stored, std::size_t n, char* out, std::string_view* text);


// The warning for whole records that lie past the `counted` ones of a
// table's header, "" when there are none: the header's count decides what
// is converted, and a writer that appended records without counting them
// leaves them there unseen. `handle` is the table's open file of
// `fileSize` bytes, record 1 starts at `start`; the end-of-file byte and a
// partial record are no records.
std::string RecordsPastCountWarning(int handle, std::uint64_t fileSize, std::uint64_t start, std::uint32_t counted,
                                    std::uint32_t length);

// A dBase date, "YYYYMMDD"; blanks or zeros are kBlank.
NumberForm ReadDbfDate(const char* stored, std::size_t n, int* year, int* month, int* day);
// The same byte by byte, without the one-word test of eight digits; the
// tests hold the two to the same answers.
NumberForm ReadDbfDateGeneral(const char* stored, std::size_t n, int* year, int* month, int* day);
