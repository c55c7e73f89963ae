// tablecat: the outputs and the jobs. Owns where each table's output goes
// (standard output, -o FILE, -d DIR), the temporary file it is written to
// and renamed from only when its table was converted whole, and running
// the tables: one in this process, several in child processes, at most -j
// at once, so that the engine's one global state is never shared and one
// failure (even a crash) does not stop the others; the tables of a folder
// named, and outputs mirroring its tree under -d. Calls the conversion,
// the recognising of tables and platform/; called by the program's run.
#pragma once

#include <string>
#include <vector>

#include "tablecat/options.h"

struct Job {
  std::string table;  // as the user named it, or found in a folder it named
  std::string output; // a host path; empty: standard output
  std::string path;   // where the table is read: itself, or a stream held in a file
  bool stream = false;   // standard input or another stream, held before it is read
  std::string folder;    // under -d, the folder of a mirrored output, made when needed
  std::string trouble;   // why a folder named gave no table to convert; then nothing else is set
};

// Each table's job, or false with a usage error: two tables that would
// write one output, or an output that is one of the tables. A folder
// gives a job for each table in it (and, with -r, below it), by the
// tables' bytes; its other files are passed over.
bool PlanJobs(const Options& options, std::vector<Job>* jobs, std::string* error);

// Holds each stream's bytes in a file, so that its table can be read as
// any other; a stream that cannot be held gets its trouble.
void HoldStreams(std::vector<Job>* jobs);

// Runs every job; the exit status (0 all converted, 1 some failed).
int RunJobs(const std::vector<Job>& jobs, const Options& options);
