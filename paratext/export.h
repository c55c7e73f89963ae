// paratext: the export command. Owns the command line, the console
// messages, the output file and the record loop; calls the table engine's
// public calls (engine/core/px.h), the value formatters and platform/ for
// the output file. main() is this and nothing else.
#pragma once

#include <cstdint>

// Runs `paratext <table> [-S]` and returns the process's exit status.
int RunParatext(int argc, char** argv);

// The percentage a progress line shows after `done` of `total` records,
// computed in 64 bits so that no table size overflows it.
int ProgressPercent(std::int32_t done, std::int32_t total);
