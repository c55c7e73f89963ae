// textexport: what the export programs share: the output file's name and
// the console lines they print about their command line, the output file,
// failures and progress. Calls the C library's stdio alone; called by the
// programs' export commands (paratext, basetext).
#pragma once

#include <cstdint>
#include <string>

namespace textexport {

// The output file's name for a table named `arg`: the name up to its first
// '.' anywhere (also one in a directory's name), then ".TXT".
std::string OutputName(const char* arg);

// The percentage a progress line shows after `done` of `total` records,
// 100 for no records; computed in 64 bits, so that no table size
// overflows it.
int ProgressPercent(std::int64_t done, std::int64_t total);

// "NN% Completed" and a carriage return, so that the next line overwrites
// it; flushed only to a terminal, where someone watches it.
void ShowProgress(std::int64_t done, std::int64_t total, bool terminal);

// "Usage <program> <<table>> [-S]", the program as it was called (or
// `fallback` when the call gave no name); returns the exit status 1.
int ShowUsage(int argc, char** argv, const char* fallback, const char* table);

// "<name> Could Not Be Opened" / "... Could Not Be Written" on the console;
// both return the exit status 1.
int CouldNotOpen(const std::string& name);
int CouldNotWrite(const std::string& name);

// "Error: [<message>]" on the console; returns the exit status 1.
int ReportError(const char* message);

}  // namespace textexport
