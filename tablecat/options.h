// tablecat: the command line. Owns the options, their checks and the help
// text; a usage error is found here, before anything is read or written.
// Calls the code-page decoder (to know an -e name) and the C++ library;
// called by the program's run.
#pragma once

#include <string>
#include <vector>

enum class Format { kCsv, kTsv, kJsonl, kSql, kDos, kXlsx, kParquet };
enum class Dialect { kPostgres, kSqlite };
enum class DeletedMode { kSkip, kKeep, kMark };
enum class Compression { kZstd, kSnappy, kNone };

struct Options {
  Format format = Format::kCsv;
  std::string output;     // -o; empty or "-": standard output
  std::string directory;  // -d
  bool header = true;     // not --no-header
  bool crlf = false;
  std::string encoding;   // -e, as iconv takes it; empty: the table's own
  std::string defaultEncoding;  // -E: for text that declares none and is not UTF-8; empty: cp437
  DeletedMode deleted = DeletedMode::kSkip;
  bool noMemo = false;    // --no-memo: memo fields null, no memo file read
  bool schema = false;
  Dialect dialect = Dialect::kPostgres;  // --dialect, for -f sql
  bool inserts = false;   // --inserts: -f sql's PostgreSQL rows as INSERTs, not COPY
  bool keepCase = false;  // --keep-case: PostgreSQL names as stored, not lower case
  std::string sqlite;     // --sqlite: the database each table is loaded into
  std::string postgres;   // --postgres: the connection string of the database loaded into
  bool replace = false;   // --replace: a table already there is replaced
  // Parquet: --compression, and --exact-decimals (DECIMAL columns for
  // numbers with decimals, instead of DOUBLE).
  Compression compression = Compression::kZstd;
  bool exactDecimals = false;
  unsigned jobs = 0;      // -j; 0: the number of processors
  bool quiet = false;
  bool help = false;
  bool version = false;
  // Choosing what to convert.
  std::vector<std::string> fields;  // --fields: these, in this order; empty: every field
  long long limit = -1;             // --limit: at most this many records; -1: all
  bool info = false;                // --info: each table described for a person
  bool recursive = false;           // -r: a folder's subfolders too
  std::vector<std::string> tables;
};

// The options of argv[1..], or false with the usage error's text in *error.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);

// What --help prints.
extern const char kHelpText[];
// The file extension of a format's outputs in -d, with its dot.
const char* FormatExtension(const Options& options);
// The format's name as -f takes it.
const char* FormatName(const Options& options);
// True for a format whose output is one whole file a table (a workbook,
// a Parquet file), which several tables cannot share.
bool OneFileATable(const Options& options);
