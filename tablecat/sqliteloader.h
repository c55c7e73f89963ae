// tablecat: --sqlite, tables stored in a SQLite database. Owns the
// database's connection, each table's transaction and its prepared
// INSERT, and what a value is bound as. Calls the SQLite library, the sql
// format's column types and names, and the writers' scalar text; called
// by the writers' factory and, once before any table, by the program's
// run.
#pragma once

#include <memory>
#include <string>

#include "tablecat/options.h"
#include "tablecat/writer.h"

// Opens the database at host path `path`, creating an empty one when
// missing, and reads its header: false, with the reason, when it cannot be
// written or is no SQLite database.
bool CheckDatabase(const std::string& path, std::string* error);

// The loader of one table into options.sqlite: a table named after the
// file, typed columns, every row in one transaction that End(true) commits
// and anything else rolls back. A table of that name already there is a
// failure unless options.replace.
std::unique_ptr<Writer> MakeSqliteLoader(const Options& options);
