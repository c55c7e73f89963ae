// paratext: the export command. Owns the command line, the console
// messages, the output file and the record loop; calls the table engine's
// public calls (engine/core/px.h), the value formatters, textexport/ and
// platform/ for the output file. main() is this and nothing else.
#pragma once

namespace paratext {

// Runs `paratext <table> [-S]` and returns the process's exit status.
int RunParatext(int argc, char** argv);

}  // namespace paratext
