// basetext: the export command. Owns the command line, the console
// messages, the output file and the record loop; calls dblib, the field
// formatters, textexport/ and platform/. Called by main() alone, which is
// this and nothing else.
#pragma once

namespace basetext {

// Runs `basetext <table> [-S]` and returns the process's exit status.
int RunBasetext(int argc, char** argv);

}  // namespace basetext
