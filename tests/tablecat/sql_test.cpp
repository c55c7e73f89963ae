// The sql format: each value's literal in both dialects, the column types
// of both table formats, and whole scripts end to end.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <limits>
#include <string>
#include <unistd.h>

#include "tablecat/sqltypes.h"
#include "tests/support/dbfwriter.h"
#include "tests/support/testdir.h"

namespace {

// What PutSqlValue writes for v, through a real sink into a file.
std::string Literal(const Value& v, SqlType type, bool sqlite) {
  std::FILE* f = std::tmpfile();
  {
    // The sink writes to the descriptor itself, bypassing the FILE's own buffer. It lives in an
    // inner block so that it is finished and gone before the file is read back.
    Sink sink(fileno(f));
    PutSqlValue(sink, v, type, sqlite);
    EXPECT_TRUE(sink.Finish());
  }
  std::string out;
  // Stream and descriptor share one file position, which the sink has left at the end; without
  // going back the loop would read nothing.
  std::rewind(f);
  // c is an int so that the byte 0xFF can be told from EOF.
  for (int c; (c = std::fgetc(f)) != EOF;) out += static_cast<char>(c);
  std::fclose(f);
  return out;
}

// The kind can be chosen apart from the characters, which lets the same helper make text, stored
// digits and binary values. The view carries a length, so NUL bytes are kept.
Value Text(std::string_view s, ValueKind kind = ValueKind::kText) {
  Value v;
  v.kind = kind;
  v.text = s;
  return v;
}

Value Date(int y, int m, int d, int millis = -1) {
  Value v;
  // A negative millis means a plain date. Zero is a real time, midnight, and gives a timestamp, so
  // the default has to be -1.
  v.kind = millis < 0 ? ValueKind::kDate : ValueKind::kDateTime;
  v.year = y, v.month = m, v.day = d, v.millis = millis < 0 ? 0 : millis;
  return v;
}

Value Number(double real) {
  Value v;
  v.kind = ValueKind::kDouble;
  v.real = real;
  return v;
}

Value Integer(std::int64_t i) {
  Value v;
  v.kind = ValueKind::kInteger;
  v.integer = i;
  return v;
}

Value Flag(bool b) {
  Value v;
  v.kind = ValueKind::kLogical;
  v.flag = b;
  return v;
}

}  // namespace

TEST(Sql, Literals) {
  // Five bytes: NUL, 01, FF, a quote and a backslash. The last two would need care inside a quoted
  // literal; as hex they are simply 27 and 5c.
  const std::string binary("\x00\x01\xff'\\", 5);
  static const std::string cr = "a\rb\r";
  const struct {
    const char* what;
    Value value;
    // The column's type, which need not match the value's kind. The column decides the form: the
    // text a' in a binary column becomes hex 6127, and bytes 01 02 in a text column become the
    // base64 AQI=.
    SqlType type;
    const char* postgres;
    // Differs from postgres for bytes and for text with a CR, which is cut at each CR and joined
    // with char(13). "a\rb\r" gives 'a'||char(13)||'b'||char(13), with no empty '' piece after the
    // last one, and a lone CR is just char(13).
    const char* sqlite;
  } cases[] = {
      {"null", Value{}, SqlType::kText, "NULL", "NULL"},
      {"empty text is no null", Text(""), SqlType::kText, "''", "''"},
      {"quotes doubled", Text("O'Brien ''x"), SqlType::kText, "'O''Brien ''''x'", "'O''Brien ''''x'"},
      {"backslashes as they are", Text("C:\\dos\\n"), SqlType::kText, "'C:\\dos\\n'", "'C:\\dos\\n'"},
      {"control bytes and LF", Text("\x01\t\n\x1b"), SqlType::kText, "'\x01\t\n\x1b'", "'\x01\t\n\x1b'"},
      {"non-ASCII", Text("Gr\xc3\xbc\xc3\x9f" "e"), SqlType::kText, "'Gr\xc3\xbc\xc3\x9f" "e'",
       "'Gr\xc3\xbc\xc3\x9f" "e'"},
      {"CR for the sqlite3 shell", Text(cr), SqlType::kText, "'a\rb\r'", "'a'||char(13)||'b'||char(13)"},
      {"CR alone", Text("\r"), SqlType::kText, "'\r'", "char(13)"},
      {"CR first, quote after", Text("\r'"), SqlType::kText, "'\r'''", "char(13)||''''"},
      {"bytes", Text(binary, ValueKind::kBinary), SqlType::kBinary, "'\\x0001ff275c'", "X'0001ff275c'"},
      {"no bytes", Text("", ValueKind::kBinary), SqlType::kBinary, "'\\x'", "X''"},
      {"text of a binary column as its bytes", Text("a'"), SqlType::kBinary, "'\\x6127'", "X'6127'"},
      {"bytes of a text column as base64", Text("\x01\x02", ValueKind::kBinary), SqlType::kText, "'AQI='", "'AQI='"},
      {"stored digits", Text("-3.1416e2", ValueKind::kDecimal), SqlType::kNumeric, "-3.1416e2", "-3.1416e2"},
      {"largest double", Number(std::numeric_limits<double>::max()), SqlType::kDouble, "1.7976931348623157e+308",
       "1.7976931348623157e+308"},
      {"least double", Number(std::numeric_limits<double>::denorm_min()), SqlType::kDouble, "5e-324", "5e-324"},
      {"negative", Number(-0.5), SqlType::kDouble, "-0.5", "-0.5"},
      {"least integer", Integer(-2147483648), SqlType::kInteger, "-2147483648", "-2147483648"},
      {"true", Flag(true), SqlType::kBoolean, "TRUE", "TRUE"},
      {"false", Flag(false), SqlType::kBoolean, "FALSE", "FALSE"},
      {"first date", Date(1, 1, 1), SqlType::kDate, "'0001-01-01'", "'0001-01-01'"},
      {"last date", Date(9999, 12, 31), SqlType::kDate, "'9999-12-31'", "'9999-12-31'"},
      {"timestamp", Date(2000, 2, 29, 86399999), SqlType::kTimestamp, "'2000-02-29T23:59:59.999'",
       "'2000-02-29T23:59:59.999'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Literal(c.value, c.type, false), c.postgres);
    EXPECT_EQ(Literal(c.value, c.type, true), c.sqlite);
  }
}

TEST(Sql, ColumnTypesAndIdentifiers) {
  TableInfo dbf;
  // The quotes in the name must be doubled inside the quoted identifier.
  dbf.table = "my \"t\"";
  dbf.format = "dbf";
  for (const char* t : {"C", "N", "F", "Y", "I", "+", "O", "B", "D", "T", "L", "G", "M", "_deleted"}) {
    Column c;
    // The type code goes into the name, so a wrong type in the expected statement below can be
    // traced to its code.
    c.name = std::string("f") + t;
    c.type = t;
    dbf.columns.push_back(c);
  }
  EXPECT_EQ(SqlCreateTable(dbf, SqlColumnTypes(dbf), false),
            "CREATE TABLE \"my \"\"t\"\"\" (\"fC\" TEXT, \"fN\" NUMERIC, \"fF\" NUMERIC, \"fY\" NUMERIC, "
            "\"fI\" INTEGER, \"f+\" INTEGER, \"fO\" DOUBLE PRECISION, \"fB\" DOUBLE PRECISION, \"fD\" DATE, "
            "\"fT\" TIMESTAMP, \"fL\" BOOLEAN, \"fG\" BYTEA, \"fM\" TEXT, \"f_deleted\" BOOLEAN)");
  // Index 7 is B in the list above, counting from C at 0. The same code is a double or a binary
  // memo, and `unbounded` is what tells them apart.
  dbf.columns[7].unbounded = true;  // B as a binary memo
  EXPECT_EQ(SqlColumnTypes(dbf)[7], SqlType::kBinary);
  EXPECT_STREQ(SqlTypeName(SqlType::kBinary, true), "BLOB");
  TableInfo db;
  db.table = "T";
  // The format decides how a code is read: N is NUMERIC in a dbf table but DOUBLE PRECISION in a
  // db one.
  db.format = "db";
  for (const char* t : {"A", "N", "$", "S", "D", "M"}) {
    Column c;
    c.name = t;
    c.type = t;
    db.columns.push_back(c);
  }
  EXPECT_EQ(SqlCreateTable(db, SqlColumnTypes(db), true),
            "CREATE TABLE \"T\" (\"A\" TEXT, \"N\" DOUBLE PRECISION, \"$\" DOUBLE PRECISION, \"S\" INTEGER, "
            "\"D\" DATE, \"M\" TEXT)");
}

// A whole script: keyword and repeated names, every kind of dBase III+
// value, a deleted record skipped; 501 rows take two INSERTs.
TEST(Sql, WholeScriptInBothDialects) {
  TestDir dir;
  DbfSpec s;
  // SELECT and select differ only in case, which SQL column names do not tell apart, so the second
  // is written as select_2. Keywords can stay as names because the identifiers are quoted.
  s.fields = {{"SELECT", 'C', 6, 0}, {"select", 'N', 5, 1}, {"DATE", 'D', 8, 0}, {"L", 'L', 1, 0}};
  // In the second record the blank character field becomes '' while the blank number, the blank
  // date and the ? of the logical field become NULL. The third record is marked deleted and must
  // not appear.
  s.records = {{{"it's", " -1.5", "19991231", "T"}}, {{"", "", "", "?"}}, {{"gone", "1", "20000101", "F"}, true}};
  WriteFile("ORDER.DBF", BuildDbf(s));
  // From CREATE TABLE on, both dialects give the same script for this table; PostgreSQL has two
  // SET lines more before BEGIN.
  const std::string head = "CREATE TABLE \"ORDER\" (\"SELECT\" TEXT, \"select_2\" NUMERIC, \"DATE\" DATE, \"L\" BOOLEAN);\n"
                           "INSERT INTO \"ORDER\" VALUES\n('it''s',-1.5,'1999-12-31',TRUE),\n('',NULL,NULL,NULL);\n"
                           "COMMIT;\n";
  FullRun pg = RunFull(TABLECAT_PATH, {"-f", "sql", "ORDER.DBF"});
  EXPECT_EQ(pg.status, 0) << pg.err;
  EXPECT_EQ(pg.out, "SET standard_conforming_strings = on;\nSET client_encoding = 'UTF8';\nBEGIN;\n" + head);
  FullRun lite = RunFull(TABLECAT_PATH, {"-f", "sql", "--dialect", "sqlite", "ORDER.DBF"});
  EXPECT_EQ(lite.status, 0) << lite.err;
  EXPECT_EQ(lite.out, "BEGIN;\n" + head);

  DbfSpec many;
  many.fields = {{"N", 'N', 4, 0}};
  // 501 is one row more than an INSERT takes, so the second statement holds the single row 500.
  for (int i = 0; i < 501; ++i) many.records.push_back({{std::to_string(i)}});
  WriteFile("MANY.DBF", BuildDbf(many));
  FullRun r = RunFull(TABLECAT_PATH, {"-f", "sql", "--dialect=sqlite", "MANY.DBF"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string expected = "BEGIN;\nCREATE TABLE \"MANY\" (\"N\" NUMERIC);\nINSERT INTO \"MANY\" VALUES\n";
  for (int i = 0; i < 501; ++i) {
    // Row 500 starts a new statement: the one before is closed with a semicolon, not a comma. Row
    // 0 needs neither, as the opening text already ends in VALUES.
    if (i == 500) expected += ";\nINSERT INTO \"MANY\" VALUES\n";
    else if (i > 0) expected += ",\n";
    expected += "(" + std::to_string(i) + ")";
  }
  EXPECT_EQ(r.out, expected + ";\nCOMMIT;\n");
}

namespace {

// Every row of `table` in the SQLite database `path`, in the order stored,
// its values as text ("NULL" for null) joined with '|'.
std::vector<std::string> StoredRows(const std::string& path, const std::string& table) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  sqlite3_stmt* select = nullptr;
  // Opened read-only, so a database that the program failed to write is not created here as an
  // empty one.
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  // The order must be asked for: SQL promises none without it. The name is put between quotes as
  // it is, so it must not hold a quote itself.
  std::string sql = "SELECT * FROM \"" + table + "\" ORDER BY rowid";
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  // The checks above do not stop the function. After a failed prepare `select` is still null, the
  // loop is skipped, and finalizing null does nothing.
  while (select != nullptr && sqlite3_step(select) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(select); ++i) {
      if (i > 0) row += '|';
      const unsigned char* text = sqlite3_column_text(select, i);
      // A null pointer is SQL NULL, while empty text gives an empty string, so the two stay apart.
      // The text is fetched before its size, so that the size is that of the UTF-8 form.
      row += text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(select, i))) : "NULL";
    }
    rows.push_back(row);
  }
  sqlite3_finalize(select);
  sqlite3_close_v2(db);
  return rows;
}

// Day i of a year's calendar as stored ("2000MMDD") or read back
// ("2000-MM-DD").
std::string Day(int i, bool stored) {
  char out[16];
  // Days stay within 1 to 28, so any month gives a real date. For i = 13 the month is 1 + 1 = 2
  // and the day 1 + 13 = 14: 20000214 stored, 2000-02-14 read back.
  std::snprintf(out, sizeof out, stored ? "2000%02d%02d" : "2000-%02d-%02d", 1 + i % 12, 1 + i % 28);
  return out;
}

}  // namespace

// --sqlite stores rows several to a statement, holding each row's text
// until the statement is full, and those of a row too wide to wait for
// many one at a time: every row comes back in its place with its own
// values, whole statements, the rows left over at the end and a deleted
// record in the middle alike.
TEST(SqliteLoad, EveryRowStoredInOrderWithItsValues) {
  static const struct {
    const char* name;
    int records;
    int wideFields;  // C(254) fields filled to the brim: 52 rows of 80 hold
                     // more text than waits for a statement
  } cases[] = {
      {"NARROW", 1, 0},
      {"NARROW", 64, 0},
      {"NARROW", 200, 0},
      {"WIDE", 150, 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.records));
    // A new directory for each case, so out.db does not yet exist when the program runs.
    TestDir dir;
    DbfSpec s;
    s.fields = {{"T", 'C', 12, 0}, {"N", 'N', 6, 1}, {"D", 'D', 8, 0}, {"L", 'L', 1, 0}};
    for (int f = 0; f < c.wideFields; ++f) s.fields.push_back({"W" + std::to_string(f), 'C', 254, 0});
    std::vector<std::string> expected;
    for (int i = 0; i < c.records; ++i) {
      // Every fifth row has empty text, which must come back as empty and not as NULL.
      std::string text = i % 5 == 0 ? "" : "it's " + std::to_string(i);
      // Rows 3, 10, 17 and so on leave number, date and logical blank, so nulls fall at changing
      // places within the statements.
      bool blank = i % 7 == 3;
      DbfRecord r;
      r.values = {text, blank ? "" : std::to_string(i) + ".5", blank ? "" : Day(i, true), blank ? "?" : i % 2 ? "T" : "F"};
      // What StoredRows should return. Row 0 is "|0.5|2000-01-01|0", row 1 "it's
      // 1|1.5|2000-02-02|1" and row 3 "it's 3|NULL|NULL|NULL"; logical values come back as 1 and
      // 0.
      std::string row = text + "|" + (blank ? "NULL|NULL|NULL" : std::to_string(i) + ".5|" + Day(i, false) + "|" + (i % 2 ? "1" : "0"));
      for (int f = 0; f < c.wideFields; ++f) {
        // The letter moves on with both row and column, so neighbouring values differ and a value
        // stored in the next row or column shows up. Row 1, field 2 is all d.
        std::string wide(254, static_cast<char>('a' + (i + f) % 26));
        r.values.push_back(wide);
        row += "|" + wide;
      }
      s.records.push_back(r);
      expected.push_back(row);
      // The deleted record follows the middle row, after i = 100 of 200, and is not put into
      // `expected`: skipping it must neither drop nor shift the rows around it.
      if (i == c.records / 2) s.records.push_back({{"gone", "1.0", "", "T"}, true});
    }
    WriteFile(std::string(c.name) + ".DBF", BuildDbf(s));
    FullRun run = RunFull(TABLECAT_PATH, {"-q", "--sqlite", "out.db", std::string(c.name) + ".DBF"});
    // ASSERT rather than EXPECT: after a failed run there is no database worth reading.
    ASSERT_EQ(run.status, 0) << run.err;
    // The vectors are compared whole, so a missing, doubled or misplaced row fails as well as a
    // wrong value. The table is named after the file, which is why c.name serves for both.
    EXPECT_EQ(StoredRows("out.db", c.name), expected);
  }
}
