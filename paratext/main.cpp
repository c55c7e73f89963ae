// paratext: exports a .DB table to a comma-delimited text file.
#include "paratext/export.h"

int main(int argc, char** argv) { return paratext::RunParatext(argc, argv); }
