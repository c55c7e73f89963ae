// tablecat: the conversion of one table. Owns the record loop between a
// reader and a writer, its outcome and its messages. Calls the readers,
// the writers, the warnings and the progress display; called by the job
// runner, in this process or in a child.
#pragma once

#include <string>

#include "tablecat/options.h"

// Converts table `name` (as the user gave it), read at host path `path`
// (the same, or where a stream is held), into handle `fd`, whose name in
// messages is `outName`. 0 when the whole table was written; 1 after its
// error has been reported.
int ConvertTable(const std::string& path, const std::string& name, int fd, const std::string& outName, const Options& options,
                 bool progress);
