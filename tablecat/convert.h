// tablecat: the conversion of one table. Owns the record loop between a
// reader and a writer, its outcome and its messages. Calls the readers,
// the writers, the warnings and the progress display; called by the job
// runner, in this process or in a child.
#pragma once

#include <string>

#include "tablecat/options.h"

// Converts table `name` (a host path, as the user gave it) into handle
// `fd`, whose name in messages is `outName`. 0 when the whole table was
// written; 1 after its error has been reported.
int ConvertTable(const std::string& name, int fd, const std::string& outName, const Options& options,
                 bool progress);
