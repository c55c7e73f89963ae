// tablecat: the .DB reader. Owns the values of .DB tables as this program
// writes them (text decoded, numbers as the shortest decimal that reads
// back the same, ISO dates, blanks and unreadable values as null with
// counted warnings). Reads only through the engine's public calls, on a
// table opened read-only by its host path; calls the code pages, the
// warnings, and platform's companion finder to name the files an index
// refused as ambiguous could be. The engine keeps one global state: one process reads one
// table at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tablecat/reader.h"

// The table at `path`, which RecogniseTable took for a .DB table whose
// header's layout version is `fileVersion`, or nullptr with the reason.
std::unique_ptr<TableReader> OpenDbTable(const std::string& path, std::uint8_t fileVersion, const Options& options,
                                         Warnings& warnings, std::string* error);
