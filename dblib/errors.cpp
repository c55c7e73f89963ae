// The library's error state and the texts of its codes.
#include "dblib/dblib.h"

int DBerror = DBerr_NoError;

const char* const DBerror_Text[DBerr_Count] = {
#define DB_ERROR_TEXT(code, text) text,
    DB_ERROR_LIST(DB_ERROR_TEXT)
#undef DB_ERROR_TEXT
};

static_assert(DBerr_Count == 15, "fifteen codes, 0 to 14");
