// basetext: the export command. Owns the command line, the console
// messages, the output file and the record loop; calls dblib, the field
// formatters and platform/. Called by main() alone, which is this and
// nothing else.
#pragma once

// Runs `basetext <table> [-S]` and returns the process's exit status.
int RunBasetext(int argc, char** argv);
