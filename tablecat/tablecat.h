// tablecat: the converter for today's tools. Owns the run of one command
// line: options, --help and --version, the outputs' folder, the jobs, the
// exit status. Calls the option parser, the job runner and platform/;
// called by main() alone, which is this and nothing else.
#pragma once

// Runs `tablecat [OPTION]... TABLE...` and returns the exit status.
int RunTablecat(int argc, char** argv);
