// tablecat: the outputs and the jobs. Owns where each table's output goes
// (standard output, -o FILE, -d DIR), the temporary file it is written to
// and renamed from only when its table was converted whole, and running
// the tables: one in this process, several in child processes, at most -j
// at once, so that the engine's one global state is never shared and one
// failure (even a crash) does not stop the others. Calls the conversion
// and platform/; called by the program's run.
#pragma once

#include <string>
#include <vector>

#include "tablecat/options.h"

struct Job {
  std::string table;  // as the user named it
  std::string output; // a host path; empty: standard output
};

// Each table's job, or false with a usage error: two tables that would
// write one output, or an output that is one of the tables.
bool PlanJobs(const Options& options, std::vector<Job>* jobs, std::string* error);

// Runs every job; the exit status (0 all converted, 1 some failed).
int RunJobs(const std::vector<Job>& jobs, const Options& options);
