// The library's error state and the texts of its codes.
#include "dblib/dblib.h"

int DBerror = 0;

const char* const DBerror_Text[15] = {
    "No Error",
    "Database Open Error",
    "Not Enough Memory",
    "Header Read Error",
    "Structure Read Error",
    "No Database For Index",
    "Index Open Error",
    "Index Header Read Error",
    "Database Not Indexed",
    "Record Not Found",
    "Database at EOF",
    "Database at BOF",
    "Too Many Indexes",
    "No Next Key",
    "Field Not Found",
};
