// Command-line parsing: GNU-style long and short options, "--" ends them.
#include "tablecat/options.h"

#include <cstring>

#include "tablecat/codepage.h"

// Turns the command line into an Options, or into one usage error. ParseOptions finds each
// option's rule in kOptionRules, settles its value and hands both to Apply, which checks the value
// by itself and stores it. Combinations are judged only once the last argument is stored, so the
// order of options does not matter to them: CheckParquet, CheckTogether (through CheckTarget and
// CheckXlsx) and CheckChoosing run in turn and the first refusal ends it. An Options cannot tell a
// default from the same value typed, so ParseOptions passes these checks flags such as
// formatGiven. FormatName, FormatExtension and OneFileATable read the finished Options when the
// jobs are planned.
const char kHelpText[] =
    "Usage: tablecat [OPTION]... TABLE...\n"
    "Convert .DB and dBase .DBF tables to csv, tsv, jsonl, SQL, Parquet, Excel workbooks or\n"
    "the DOS export's text, or load them into a SQLite or PostgreSQL database.\n"
    "For PostgreSQL, -f sql writes what pg_dump writes: CREATE TABLE, then COPY ... FROM\n"
    "stdin, in one transaction, with table and column names in lower case.\n"
    "\n"
    "  -f, --format FORMAT   csv (the default), tsv, jsonl, sql, dos, xlsx, parquet\n"
    "                        (any letter case)\n"
    "  -o, --output FILE     write to FILE ('-' for standard output, the default); one table only\n"
    "  -d, --directory DIR   one output file per table in DIR, named after the table:\n"
    "                        CUSTOMER.DBF -> DIR/CUSTOMER.csv (.tsv, .jsonl, .sql, .TXT for dos,\n"
    "                        .xlsx, .parquet)\n"
    "      --no-header       csv, tsv: no line of field names\n"
    "      --crlf            csv, tsv: end lines with CR LF instead of LF\n"
    "  -e, --encoding NAME   the tables' code page, any name iconv knows (cp437, cp850, cp1252,\n"
    "                        cp866, latin1, utf-8, ...), or 'raw' to pass bytes through unchanged;\n"
    "                        without it, a table's .cpg or language driver names it, else its\n"
    "                        text is read as UTF-8 when it is UTF-8, as cp437 when it is not\n"
    "  -E, --default-encoding NAME\n"
    "                        the code page instead of cp437 for text that is not UTF-8 in a\n"
    "                        table that names none (-e holds over it)\n"
    "      --deleted MODE    skip (the default), keep, or mark (a first column \"_deleted\",\n"
    "                        true or false); .DBF only\n"
    "      --no-memo         write memo fields as null and read no memo file; without it\n"
    "                        a table whose memo file is missing is not converted\n"
    "      --schema          print each table's fields as JSON instead of its records\n"
    "      --info            describe each table for a person: file, format, records, code\n"
    "                        page, then one line a field\n"
    "      --fields LIST     only these fields, in this order (names separated by commas,\n"
    "                        any letter case); a table that lacks one is not converted\n"
    "      --limit N         at most the first N records (0 or more); reading stops there\n"
    "  -r, --recursive       a folder named as TABLE: the tables of its subfolders too\n"
    "      --dialect NAME    sql: postgres (the default) or sqlite; alone, it means -f sql\n"
    "      --inserts         sql, postgres: the rows as multi-row INSERTs instead of COPY\n"
    "      --keep-case       PostgreSQL: table and column names as stored, not lower case\n"
    "      --compression NAME  parquet: zstd (the default), snappy or none\n"
    "      --exact-decimals  parquet: numbers with decimals as DECIMAL(width, decimals)\n"
    "                        instead of DOUBLE; a value that does not fit is null\n"
    "      --sqlite FILE     load each table into the SQLite database FILE (created when\n"
    "                        missing), as a table named after its file\n"
    "      --postgres CONNINFO\n"
    "                        load each table into PostgreSQL (a URI or key=value words;\n"
    "                        libpq's PG... variables fill in the rest), one transaction\n"
    "                        and connection a table, -j at once\n"
    "      --replace         with --sqlite or --postgres: replace a table of the same name;\n"
    "                        with -f sql: drop it first (DROP TABLE IF EXISTS)\n"
    "  -j, --jobs N          tables converted at the same time (default: the number of cores)\n"
    "  -q, --quiet           no progress display, no warnings\n"
    "  -h, --help            show this help and exit\n"
    "      --version         show the version and exit\n"
    "\n"
    "A TABLE that is a folder stands for the tables in it (told by their bytes; other files\n"
    "are passed over); with -d their outputs mirror its tree. '-' is standard input.\n"
    "A table's companion files (.PX, .DBT or .FPT, .cpg) are found beside it in any letter\n"
    "case; where several match, the one whose stem is written as the table's is taken, and\n"
    "where none is, the table is not converted.\n"
    "Outputs are put in place only when their table was converted whole; a device, a FIFO\n"
    "or a link to a descriptor (/dev/stdout) is written through. No output may replace a\n"
    "table or its memo, .cpg or .PX file.\n"
    "\n"
    "xlsx: one workbook a table, never to a terminal; one sheet named after the table\n"
    "(31 characters at most, []:*?/\\ as _), header bold and frozen; numbers, dates,\n"
    "logicals as such, text as text, binary as base64; past 1,048,575 records the rows\n"
    "go on in sheets \"NAME (2)\", \"NAME (3)\"; a text over 32,767 characters is cut.\n"
    "\n"
    "Exit status: 0 when every table was converted, 1 when one or more failed,\n"
    "2 for a usage error (then nothing is read or written).\n";

namespace {

// One option as the parser sees it. takesValue alone decides whether the next argument is consumed
// as a value, so a wrong entry would shift the meaning of what follows it on the command line.
struct OptionRule {
  const char* longName;
  // 0 when the option has only a long name. FindShort cannot hit such a rule by accident, since
  // the character it looks for comes from inside a C string and is never 0.
  char shortName;
  bool takesValue;
};

// A new option needs a row here and a branch in Apply under the same long name: a row without a
// branch would be accepted and do nothing. kHelpText is written separately and needs its own line.
constexpr OptionRule kOptionRules[] = {
    {"format", 'f', true},  {"output", 'o', true},  {"directory", 'd', true}, {"no-header", 0, false},
    {"crlf", 0, false},     {"encoding", 'e', true}, {"default-encoding", 'E', true}, {"deleted", 0, true},    {"schema", 0, false},
    {"dialect", 0, true},   {"sqlite", 0, true},    {"replace", 0, false},  {"jobs", 'j', true},
    {"inserts", 0, false},  {"keep-case", 0, false}, {"postgres", 0, true},
    {"quiet", 'q', false},  {"help", 'h', false},   {"version", 0, false},  {"no-memo", 0, false},
    {"fields", 0, true},    {"limit", 0, true},     {"info", 0, false},     {"recursive", 'r', false},
    {"compression", 0, true}, {"exact-decimals", 0, false},
};

// Changes ASCII letters only, whatever the locale: 'C' is 2 past 'A' and becomes 'c', 2 past 'a',
// while bytes of other alphabets stay as they are. It works on a copy, so callers still have the
// user's spelling for their messages.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Parquet's own options.
bool SetCompression(const std::string& given, Options* o, std::string* error) {
  // Letter case is ignored for the match, but the message below quotes the value as it was typed.
  std::string v = Lower(given);
  if (v == "zstd") o->compression = Compression::kZstd;
  else if (v == "snappy") o->compression = Compression::kSnappy;
  else if (v == "none") o->compression = Compression::kNone;
  else {
    *error = "--compression takes zstd, snappy or none, not '" + given + "'";
    return false;
  }
  return true;
}

// compressionGiven comes from the command line because --compression zstd stores the default
// value, which could not be told from no option at all. Without the flag, -f csv --compression
// zstd would pass unnoticed.
bool CheckParquet(const Options& o, bool compressionGiven, std::string* error) {
  if ((compressionGiven || o.exactDecimals) && (o.format != Format::kParquet || o.schema)) {
    *error = std::string(compressionGiven ? "--compression" : "--exact-decimals") + " is for -f parquet";
    return false;
  }
  // Files one after the other in one stream are no Parquet file a reader
  // can open: each table needs a file of its own.
  if (o.format == Format::kParquet && !o.schema && o.directory.empty() && (o.output.empty() || o.output == "-") &&
      o.tables.size() > 1) {
    *error = "-f parquet writes one file a table: for several tables, use -d DIR";
    // This counts names on the command line, where a folder is one name however many tables it
    // holds. PlanJobs asks again through OneFileATable once folders have been replaced by their
    // tables.
    return false;
  }
  return true;
}

// Matches the name in any letter case, so CSV and csv are one. A format added here also needs its
// case in FormatName and FormatExtension, and a place in OneFileATable if its outputs cannot be
// joined in one stream.
bool SetFormat(const std::string& given, Options* o, std::string* error) {
  std::string v = Lower(given);
  if (v == "csv") o->format = Format::kCsv;
  else if (v == "tsv") o->format = Format::kTsv;
  else if (v == "jsonl") o->format = Format::kJsonl;
  else if (v == "dos") o->format = Format::kDos;
  else if (v == "sql") o->format = Format::kSql;
  else if (v == "xlsx") o->format = Format::kXlsx;
  else if (v == "parquet") o->format = Format::kParquet;
  else {
    *error = "unknown format '" + given + "' (csv, tsv, jsonl, sql, dos, xlsx or parquet)";
    return false;
  }
  return true;
}

// Reads decimal digits from the left: "12" gives 1, then 1 * 10 + 2 = 12. Signs, blanks and an
// empty value are refused; leading zeros are not, so "007" is 7.
bool SetJobs(const std::string& v, Options* o, std::string* error) {
  unsigned long n = 0;
  // Six characters at most, so an accepted number is no more than 999,999 and the cast to unsigned
  // below loses nothing.
  bool ok = !v.empty() && v.size() <= 6;
  for (char c : v) {
    if (c < '0' || c > '9') ok = false;
    n = n * 10 + static_cast<unsigned long>(c - '0');
  }
  // Zero is refused because RunJobs reads a jobs of 0 as "not given" and takes the processor count
  // instead.
  if (!ok || n == 0) {
    *error = "-j takes a number of tables from 1 up, not '" + v + "'";
    return false;
  }
  o->jobs = static_cast<unsigned>(n);
  return true;
}

// --fields: names separated by commas, none empty and none twice (letter
// case ignored, as a table's names are matched).
bool SetFields(const std::string& v, Options* o, std::string* error) {
  std::vector<std::string> names;
  std::string::size_type start = 0;
  // Each turn takes one name up to the next comma or the end. "ID,NAME" gives "ID" from 0 to the
  // comma at 2, then starts at 3, finds no comma, takes "NAME" and stops.
  while (true) {
    std::string::size_type comma = v.find(',', start);
    std::string name = v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // Catches an empty value, a leading comma, two commas together and a trailing one: after the
    // comma in "ID," start equals the length, which substr allows, and the name comes out empty.
    if (name.empty()) {
      *error = "--fields takes field names separated by commas, not '" + v + "'";
      return false;
    }
    for (const std::string& earlier : names) {
      if (Lower(earlier) == Lower(name)) {
        *error = "--fields names " + name + " twice";
        return false;
      }
    }
    names.push_back(name);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // Stored only when the whole list has passed, in the order typed, which is the order of the
  // fields in the output. A second --fields replaces the first rather than adding to it.
  o->fields = names;
  return true;
}

// Unlike -j, 0 is a valid answer here. A minus sign is no digit, so a negative limit cannot be
// typed, and CheckChoosing can take limit >= 0 to mean that the option was given.
bool SetLimit(const std::string& v, Options* o, std::string* error) {
  long long n = 0;
  bool ok = !v.empty() && v.size() <= 18;
  for (char c : v) {
    if (c < '0' || c > '9') ok = false;
    n = n * 10 + (c - '0');
  }
  if (!ok) {
    *error = "--limit takes a whole number of records, 0 or more, not '" + v + "'";
    return false;
  }
  o->limit = n;
  return true;
}

// Judges one value without looking at other options, which may still follow on the command line.
// Options with a parser of their own return its result; the others store and fall through to the
// end. A repeated option overwrites what the earlier one stored.
bool Apply(const OptionRule& s, const std::string& v, bool given, Options* o, std::string* error) {
  std::string name = s.longName;
  if (name == "format") return SetFormat(v, o, error);
  if (name == "output") o->output = v;
  else if (name == "directory") o->directory = v;
  else if (name == "no-header") o->header = false;
  else if (name == "crlf") o->crlf = true;
  else if (name == "encoding" || name == "default-encoding") {
    std::string n = NormalCodePageName(v);
    // The decoder is made only to learn whether the name can be used, so that a bad one is a usage
    // error before any table is opened. 'raw' asks for no decoding and skips the test. What is
    // stored is the normalised name.
    if (n != "raw" && TextDecoder::Make(n) == nullptr) {
      *error = "unknown code page '" + v + "' (any name iconv knows, such as cp437, cp850, cp1252, or raw)";
      return false;
    }
    (name == "encoding" ? o->encoding : o->defaultEncoding) = n;
  } else if (name == "deleted") {
    // The mode is matched as written, where --format, --dialect and --compression ignore letter
    // case.
    if (v == "skip") o->deleted = DeletedMode::kSkip;
    else if (v == "keep") o->deleted = DeletedMode::kKeep;
    else if (v == "mark") o->deleted = DeletedMode::kMark;
    else {
      *error = "--deleted takes skip, keep or mark, not '" + v + "'";
      return false;
    }
  } else if (name == "dialect") {
    if (Lower(v) == "postgres") o->dialect = Dialect::kPostgres;
    else if (Lower(v) == "sqlite") o->dialect = Dialect::kSqlite;
    else {
      *error = "--dialect takes postgres or sqlite, not '" + v + "'";
      return false;
    }
  } else if (name == "sqlite") {
    // An empty name, as from --sqlite= with nothing after it, must not be stored: the checks and
    // PlanJobs read an empty sqlite as "not given", and the tables would go to standard output
    // instead. The same holds for --postgres below.
    if (v.empty()) {
      *error = "--sqlite needs the name of a database file";
      return false;
    }
    o->sqlite = v;
  } else if (name == "postgres") {
    if (v.empty()) {
      *error = "--postgres needs a connection string (a URI or key=value words)";
      return false;
    }
    o->postgres = v;
  } else if (name == "replace") o->replace = true;
  else if (name == "inserts") o->inserts = true;
  else if (name == "keep-case") o->keepCase = true;
  else if (name == "no-memo") o->noMemo = true;
  else if (name == "compression") return SetCompression(v, o, error);
  else if (name == "exact-decimals") o->exactDecimals = true;
  else if (name == "schema") o->schema = true;
  else if (name == "jobs") return SetJobs(v, o, error);
  else if (name == "fields") return SetFields(v, o, error);
  else if (name == "limit") return SetLimit(v, o, error);
  else if (name == "info") o->info = true;
  else if (name == "recursive") o->recursive = true;
  else if (name == "quiet") o->quiet = true;
  else if (name == "help") o->help = true;
  else if (name == "version") o->version = true;
  (void)given;
  return true;
}

// Whole names only: a shortened --rec does not find recursive. The pointer leads into the constant
// table, so it stays valid and nobody frees it; null means there is no such option.
const OptionRule* FindLong(const std::string& name) {
  for (const OptionRule& s : kOptionRules) {
    if (name == s.longName) return &s;
  }
  return nullptr;
}

const OptionRule* FindShort(char c) {
  for (const OptionRule& s : kOptionRules) {
    if (s.shortName == c) return &s;
  }
  return nullptr;
}

// Options that only some formats or combinations take.
// What --sqlite and --postgres take: the database stands in for every output.
bool CheckTarget(const Options& o, bool formatGiven, bool dialectGiven, std::string* error) {
  if (!o.sqlite.empty() && !o.postgres.empty()) {
    *error = "--sqlite and --postgres do not go together: load one database a run";
    return false;
  }
  // Both databases together were refused above, so at most one is set here. Null means that the
  // output is text or files, and the tests below rely on that.
  const char* target = !o.sqlite.empty() ? "--sqlite" : !o.postgres.empty() ? "--postgres" : nullptr;
  // The flags are needed because -f csv leaves format at its default, yet still asks for something
  // a database load would ignore. -o - is refused too, since any non-empty output counts.
  if (target != nullptr && (formatGiven || dialectGiven || !o.output.empty() || !o.directory.empty() || o.schema)) {
    *error = std::string(target) + " loads the tables into the database itself: it takes no -f, -o, -d, --dialect or --schema";
    return false;
  }
  bool sql = o.format == Format::kSql && !o.schema && target == nullptr;
  // ParseOptions has already turned a lone --dialect into sql, so --dialect postgres --inserts
  // passes the tests below, while --inserts by itself still has csv as its format and is refused.
  bool postgresSql = sql && o.dialect == Dialect::kPostgres;
  if (o.replace && target == nullptr && !sql) {
    *error = "--replace is for --sqlite, --postgres or -f sql";
    return false;
  }
  if (o.inserts && !postgresSql) {
    *error = "--inserts is for -f sql in the postgres dialect (the sqlite dialect always writes INSERTs)";
    return false;
  }
  // Wider than the test for --inserts: --keep-case also goes with a --postgres load, where it
  // decides whether PlanLoads compares table names exactly or in lower case.
  if (o.keepCase && !postgresSql && o.postgres.empty()) {
    *error = "--keep-case is for PostgreSQL (-f sql in the postgres dialect, or --postgres); other outputs keep names as stored";
    return false;
  }
  return true;
}

// What -f xlsx takes: a workbook is a file of its own a table, and its
// text is UTF-8.
bool CheckXlsx(const Options& o, std::string* error) {
  // -f xlsx with --schema is let through here only because CheckChoosing refuses any -f beside a
  // listing, with a message that fits better.
  if (o.format != Format::kXlsx || o.schema) return true;
#ifndef TABLECAT_XLSX
  *error = "-f xlsx is not in this build of tablecat, which was built without libxlsxwriter";
  // Without TABLECAT_XLSX defined, every xlsx request ends here; the tests below are still
  // compiled but not reached.
  return false;
#endif
  if (o.encoding == "raw") {
    *error = "-e raw does not go with -f xlsx: a workbook's text must be UTF-8";
    return false;
  }
  if (o.directory.empty() && (o.output.empty() || o.output == "-") && o.tables.size() > 1) {
    *error = "-f xlsx writes one workbook a table: for several tables, use -d DIR";
    return false;
  }
  return true;
}

// The database and workbook checks go first, so that --sqlite with both -o and -d is told that a
// load takes neither, not merely that the two do not go together.
bool CheckTogether(const Options& o, bool formatGiven, bool deletedGiven, bool dialectGiven, std::string* error) {
  if (!CheckTarget(o, formatGiven, dialectGiven, error)) return false;
  if (!CheckXlsx(o, error)) return false;
  bool table = o.format == Format::kCsv || o.format == Format::kTsv;
  // The databases are tested by name because a load leaves format at csv, so table is true for it
  // although no csv is written.
  if ((!o.header || o.crlf) && (!table || o.schema || !o.sqlite.empty() || !o.postgres.empty())) {
    *error = "--no-header and --crlf are for csv and tsv records";
    return false;
  }
  // Uses the flag, not the stored mode: even --deleted skip, which equals the default, is refused
  // here, since the DOS export leaves no record out.
  if (deletedGiven && o.format == Format::kDos) {
    *error = "--deleted does not go with -f dos, which writes every record as the DOS export does";
    return false;
  }
  if (o.noMemo && o.format == Format::kDos) {
    *error = "--no-memo does nothing with the chosen output: -f dos reads no memo file";
    return false;
  }
  // Reached with a format other than sql when -f named one, as in -f csv --dialect sqlite, or when
  // --schema or --info kept ParseOptions from switching to sql.
  if (dialectGiven && (o.format != Format::kSql || o.schema)) {
    *error = "--dialect is for -f sql";
    return false;
  }
  if (!o.output.empty() && !o.directory.empty()) {
    *error = "-o and -d do not go together";
    return false;
  }
  if (o.tables.empty()) {
    *error = "no table named";
    return false;
  }
  // -o - passes with several tables, which then follow one another on standard output. A folder
  // counts as one name here; if it turns out to hold several tables, PlanJobs refuses the -o FILE.
  if (!o.output.empty() && o.output != "-" && o.tables.size() > 1) {
    *error = "-o writes one table; for several, use -d DIR";
    return false;
  }
  return true;
}

// What choosing options take: a combination in which an option would do
// nothing is refused, naming it, rather than passed over without a word.
bool CheckChoosing(const Options& o, bool formatGiven, std::string* error) {
  // Names the listing for the messages below, and null means that records are written. When both
  // are set it holds --info, but the next test refuses that pair before the name is used.
  const char* listing = o.info ? "--info" : o.schema ? "--schema" : nullptr;
  if (o.info && o.schema) {
    *error = "--info and --schema are two listings of a table: choose one";
    return false;
  }
  if (listing != nullptr && formatGiven) {
    *error = std::string("-f does nothing with ") + listing + ", which lists fields instead of records";
    return false;
  }
  if (listing != nullptr && o.limit >= 0) {
    *error = std::string("--limit does nothing with ") + listing + ", which writes no records";
    return false;
  }
  // CheckTogether catches these two options beside --schema but not beside --info, where format is
  // still csv and its test passes.
  if (o.info && (!o.header || o.crlf)) {
    *error = "--no-header and --crlf are for csv and tsv records, which --info does not write";
    return false;
  }
  if (o.info && !o.sqlite.empty()) {
    *error = "--sqlite loads the tables into the database itself: it takes no --info";
    return false;
  }
  if (o.format == Format::kDos && !listing && (!o.fields.empty() || o.limit >= 0)) {
    *error = std::string(o.fields.empty() ? "--limit" : "--fields") +
             " does nothing with -f dos, which writes every field and record as the DOS export does";
    return false;
  }
  return true;
}

}  // namespace

// Neither this switch nor the one in FormatExtension has a default, so a compiler that warns of
// unhandled enumerators points at both when a Format is added. The last return serves only a value
// outside the enumeration.
const char* FormatName(const Options& options) {
  switch (options.format) {
    case Format::kCsv: return "csv";
    case Format::kTsv: return "tsv";
    case Format::kJsonl: return "jsonl";
    case Format::kSql: return "sql";
    case Format::kDos: return "dos";
    case Format::kXlsx: return "xlsx";
    case Format::kParquet: return "parquet";
  }
  return "";
}

// True where a second table in the same stream would spoil the output. The listings are left out
// because they write JSON or plain text whatever the format is.
bool OneFileATable(const Options& options) {
  return (options.format == Format::kXlsx || options.format == Format::kParquet) && !options.schema && !options.info;
}

const char* FormatExtension(const Options& options) {
  // The listings are tested before the format, which stays at its default csv under them:
  // CUSTOMER.DBF with --schema must become CUSTOMER.json, not CUSTOMER.csv.
  if (options.schema) return ".json";
  if (options.info) return ".txt";
  switch (options.format) {
    case Format::kCsv: return ".csv";
    case Format::kTsv: return ".tsv";
    case Format::kJsonl: return ".jsonl";
    case Format::kSql: return ".sql";
    case Format::kDos: return ".TXT";
    case Format::kXlsx: return ".xlsx";
    case Format::kParquet: return ".parquet";
  }
  return "";
}

// On false, error is set and o may be half filled, so the caller must not use it. Options and
// tables may be mixed in any order until "--".
bool ParseOptions(int argc, char** argv, Options* o, std::string* error) {
  bool formatGiven = false;
  bool deletedGiven = false;
  bool dialectGiven = false;
  bool compressionGiven = false;
  bool onlyTables = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A lone "-" is standard input and an empty argument is a table name, so past this point arg
    // has at least two characters and arg[1] can be read. After "--" everything is a table, even a
    // second "--".
    if (onlyTables || arg == "-" || arg.empty() || arg[0] != '-') {
      o->tables.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyTables = true;
      continue;
    }
    const OptionRule* rule = nullptr;
    std::string value;
    bool inlineValue = false;
    if (arg.rfind("--", 0) == 0) {
      std::string name = arg.substr(2);
      std::string::size_type eq = name.find('=');
      // Only the first '=' divides name from value, so --postgres=host=db gives the name postgres
      // and the value host=db. The value is copied out before resize cuts it off.
      if (eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
        // Kept apart from the value because that may be empty: --fields= has been given its value,
        // and must not take the next argument for it.
        inlineValue = true;
      }
      rule = FindLong(name);
      if (rule == nullptr) {
        *error = "unknown option '--" + name + "'";
        return false;
      }
      if (inlineValue && !rule->takesValue) {
        *error = "option '--" + name + "' takes no value";
        return false;
      }
    } else {
      rule = FindShort(arg[1]);
      if (rule == nullptr) {
        *error = "unknown option '" + arg.substr(0, 2) + "'";
        return false;
      }
      // Short options are not bundled: -rq is an unknown option, not -r and -q. With one that
      // takes a value the rest is that value, so -j4 gives "4", and -f=csv gives "=csv", which
      // SetFormat refuses.
      if (arg.size() > 2) {
        if (!rule->takesValue) {
          *error = "unknown option '" + arg + "'";
          return false;
        }
        value = arg.substr(2);
        inlineValue = true;
      }
    }
    if (rule->takesValue && !inlineValue) {
      if (i + 1 >= argc) {
        *error = std::string("option '--") + rule->longName + "' needs a value";
        return false;
      }
      // The next argument is taken whatever it begins with, which is what lets -o - work; -j -q
      // therefore passes "-q" to SetJobs, which refuses it. Advancing i keeps the value from being
      // read again as a table.
      value = argv[++i];
    }
    if (std::strcmp(rule->longName, "format") == 0) formatGiven = true;
    if (std::strcmp(rule->longName, "deleted") == 0) deletedGiven = true;
    if (std::strcmp(rule->longName, "dialect") == 0) dialectGiven = true;
    if (std::strcmp(rule->longName, "compression") == 0) compressionGiven = true;
    if (!Apply(*rule, value, inlineValue, o, error)) return false;
  }
  // Leaves before the combination checks, or --help alone would fail with "no table named". Errors
  // in single options still count, as the whole line has been read by now: --help --nope fails.
  if (o->help || o->version) return true;
  // A dialect is of sql alone: naming one asks for sql.
  if (dialectGiven && !formatGiven && !o->schema && !o->info && o->sqlite.empty()) o->format = Format::kSql;
  // Must come after the dialect has settled the format, since these checks read it. Each runs only
  // if the one before passed, so error holds one message, the first.
  return CheckParquet(*o, compressionGiven, error) && CheckTogether(*o, formatGiven, deletedGiven, dialectGiven, error) &&
         CheckChoosing(*o, formatGiven, error);
}
