// tablecat: converts .DB and .DBF tables for today's tools.
#include "tablecat/tablecat.h"

int main(int argc, char** argv) { return RunTablecat(argc, argv); }
