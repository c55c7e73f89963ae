// textexport: what the export programs share about their output file and
// the console: the output file's name and the lines they print about it
// and about their progress. Calls the C library's stdio alone; called by
// the programs' export loops (paratext, basetext).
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

// "<name> Could Not Be Opened" / "... Could Not Be Written" on the console;
// both return the exit status 1.
int CouldNotOpen(const std::string& name);
int CouldNotWrite(const std::string& name);

// "Error: [<message>]" on the console; returns the exit status 1.
int ReportError(const char* message);

}  // namespace textexport
