// basetext: exports a dBase III+ table to a comma-delimited text file.
#include "basetext/export.h"

int main(int argc, char** argv) { return basetext::RunBasetext(argc, argv); }
