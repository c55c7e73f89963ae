// tablecat: --postgres, tables loaded into a PostgreSQL server. Owns the
// connection string's check, each table's connection, its transaction and
// its COPY stream, and what PostgreSQL's messages become on our one line
// (folded, naming the database and host, never a password). Calls libpq,
// the sql format's column types and names and COPY's text form; called by
// the writers' factory and, before any table, by the program's run. A
// build without PostgreSQL (pgabsent.cpp) gives the same calls, which
// refuse.
#pragma once

#include <memory>
#include <string>

#include "tablecat/options.h"
#include "tablecat/writer.h"

// Whether this build can load into PostgreSQL at all.
bool PostgresBuiltIn();

// False, with libpq's reason (any password in it hidden), when `conninfo`
// is neither a URI nor key=value pairs that libpq reads: a usage error.
bool CheckConnectionString(const std::string& conninfo, std::string* error);

// Connects once, before any table, and leaves again: false, with the
// reason in PostgreSQL's words and the database and host named, when the
// server cannot be reached or refuses us.
bool CheckServer(const std::string& conninfo, std::string* error);

// The loader of one table over its own connection to options.postgres:
// the table made with the sql format's types, its rows sent in COPY's
// text form, all in one transaction that End(true) commits and anything
// else rolls back. A table of that name already there is a failure unless
// options.replace, which drops it in the same transaction.
std::unique_ptr<Writer> MakePostgresLoader(const Options& options);
