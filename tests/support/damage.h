// Test support: systematic damage to a sound set of table files, run
// through a real program. Every case gets its own directory under the
// current one (a TestDir), its damaged files, and one run of the program
// bounded in time; the runs go several at once. What a case gave back (exit
// status, console, the output file, peak memory, the table files after the
// run) is handed to the test to judge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// A table's files by name, e.g. {"CUST.DB", bytes}, {"CUST.PX", bytes}.
using TableFiles = std::vector<std::pair<std::string, std::string>>;

struct DamageCase {
  std::string what;  // for the failure message: "CUST.DB cut to 17 bytes"
  TableFiles files;
};

struct DamageResult {
  int status = -1;         // exit status, -1 when the program did not exit
  bool timedOut = false;   // killed at the time bound
  long peakKb = 0;         // the child's peak resident memory
  std::string console;     // standard output
  std::string errors;      // standard error: a sanitizer's report lands here
  std::string output;      // the output file, empty when none was written
  TableFiles after;        // the table files as the run left them
};

// Every cut of `files[which]` to a shorter length, 0 included.
std::vector<DamageCase> Truncations(const TableFiles& files, std::size_t which);

// Each of `count` bytes of `files[which]` from offset `first` set to each of
// `values` where that changes it.
std::vector<DamageCase> ByteDamage(const TableFiles& files, std::size_t which, std::size_t first,
                                   std::size_t count, const std::vector<std::uint8_t>& values);

// Runs `program args...` once per case, each in its own directory, at most
// `seconds` each; `outputName` is the file the program writes its export to.
std::vector<DamageResult> RunDamaged(const std::string& program, const std::vector<std::string>& args,
                                     const std::string& outputName, const std::vector<DamageCase>& cases,
                                     int seconds);

// The lines of an export, each with its CR LF.
std::vector<std::string> ExportLines(const std::string& output);

// How a program's runs on damaged files are judged. Every run ends within
// its time, with status 0 or 1, nothing on standard error, and a peak below
// `peakKb`. A refused run (1) ends its console with one of `endings`. An
// export (0) announced "Processing N Records" and wrote N lines, no more
// than the sound table has, each one of the sound export's lines; unless
// `compareLines` is off, for damage to the description of the fields,
// which reads sound bytes otherwise (or, with no field left, writes no
// line at all). The table's files stay byte for byte as they were unless
// `mayChangeFiles` says the damaged files ask for a write.
struct ExportRules {
  std::vector<std::string> soundLines;
  std::set<std::string> endings;
  std::string doneLine;  // the last console line of an export, "" for any
  bool compareLines = true;
  std::function<bool(const TableFiles&)> mayChangeFiles;
  long peakKb = 256 * 1024;
};

// Judges each result with gtest expectations; returns how many exported.
int JudgeDamage(const std::vector<DamageCase>& cases, const std::vector<DamageResult>& results,
                const ExportRules& rules);

// The last non-empty line of a console text.
std::string LastLine(const std::string& console);
