// The sql format: each value's literal in both dialects, the column types
// of both table formats, and whole scripts end to end, one of them loaded
// by the sqlite3 shell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <unistd.h>

#include "tablecat/copytext.h"
#include "tablecat/sqltypes.h"
#include "tests/support/dbfwriter.h"
#include "tests/support/famwriter.h"
#include "tests/support/testdir.h"

namespace {

// What `put` writes, through a real sink into a file.
template <typename Put>
std::string Written(Put put) {
  std::FILE* f = std::tmpfile();
  {
    Sink sink(fileno(f));
    put(sink);
    EXPECT_TRUE(sink.Finish());
  }
  std::string out;
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) out += static_cast<char>(c);
  std::fclose(f);
  return out;
}

std::string Literal(const Value& v, SqlType type, bool sqlite) {
  return Written([&](Sink& sink) { PutSqlValue(sink, v, type, sqlite); });
}

std::string CopyValue(const Value& v, SqlType type) {
  return Written([&](Sink& sink) { PutCopyValue(sink, v, type); });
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

std::string Hex(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) out += "0123456789ABCDEF"[c >> 4], out += "0123456789ABCDEF"[c & 15];
  return out;
}

Value Flag(bool b) {
  Value v;
  v.kind = ValueKind::kLogical;
  v.flag = b;
  return v;
}

}  // namespace

TEST(Sql, Literals) {
  const std::string binary("\x00\x01\xff'\\", 5);
  static const std::string cr = "a\rb\r";
  const std::string hundredCrs(100, '\r');
  std::string hundredJoined = "char(13)";
  for (int i = 1; i < 100; ++i) hundredJoined += "||char(13)";
  const std::string manyCrs = hundredCrs + "\r\xc3\xa9'";
  std::string manyCrsHex;
  for (int i = 0; i < 101; ++i) manyCrsHex += "0d";
  manyCrsHex += "c3a927";
  const struct {
    const char* what;
    Value value;
    SqlType type;
    std::string postgres;
    std::string sqlite;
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
      {"a hundred CRs still joined", Text(hundredCrs), SqlType::kText, "'" + hundredCrs + "'", hundredJoined},
      {"more CRs as hex made text", Text(manyCrs), SqlType::kText, "'" + hundredCrs + "\r\xc3\xa9'''",
       "CAST(X'" + manyCrsHex + "' AS TEXT)"},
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

// COPY's text form of every kind of value. Texts of 8 to 15 and of 16 or
// more bytes take the scans of many bytes at once, so the escapes stand at
// their starts, middles and ends; a memo longer than the sink's room is
// escaped piece by piece.
TEST(Sql, CopyValues) {
  const std::string binary("\x00\x01\xff'\\", 5);
  const std::string sixteen = "0123456789abcdef";
  const std::string longer = sixteen + "\\" + sixteen + "\r\n" + sixteen;
  const std::string tabs(20, '\t');
  std::string tabsCopy;
  for (int i = 0; i < 20; ++i) tabsCopy += "\\t";
  std::string memo, memoCopy;
  for (int i = 0; i < 40000; ++i) memo += "a\\b\tc\r\n", memoCopy += "a\\\\b\\tc\\r\\n";
  const struct {
    const char* what;
    Value value;
    SqlType type;
    std::string copy;
  } cases[] = {
      {"null", Value{}, SqlType::kText, "\\N"},
      {"null of a number", Value{}, SqlType::kInteger, "\\N"},
      {"empty text is no null", Text(""), SqlType::kText, ""},
      {"text that reads as null", Text("\\N"), SqlType::kText, "\\\\N"},
      {"the end marker", Text("\\."), SqlType::kText, "\\\\."},
      {"the four escapes", Text("a\\b\tc\nd\re"), SqlType::kText, "a\\\\b\\tc\\nd\\re"},
      {"quotes and other control bytes as they are", Text("'\"\x01\x1b"), SqlType::kText, "'\"\x01\x1b"},
      {"eight bytes, escape last", Text("abcdefg\t"), SqlType::kText, "abcdefg\\t"},
      {"eight bytes, escape first", Text("\nabcdefghij"), SqlType::kText, "\\nabcdefghij"},
      {"sixteen bytes, none", Text(sixteen), SqlType::kText, sixteen},
      {"sixteen and more, escapes within", Text(longer), SqlType::kText,
       sixteen + "\\\\" + sixteen + "\\r\\n" + sixteen},
      {"many escapes in a row", Text(tabs), SqlType::kText, tabsCopy},
      {"UTF-8", Text("Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac"), SqlType::kText, "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac"},
      {"a memo beyond the sink's room", Text(memo), SqlType::kText, memoCopy},
      {"bytes", Text(binary, ValueKind::kBinary), SqlType::kBinary, "\\\\x0001ff275c"},
      {"no bytes", Text("", ValueKind::kBinary), SqlType::kBinary, "\\\\x"},
      {"text of a binary column as its bytes", Text("a\t"), SqlType::kBinary, "\\\\x6109"},
      {"bytes of a text column as base64", Text("\x01\x02", ValueKind::kBinary), SqlType::kText, "AQI="},
      {"stored digits", Text("1.5E+03", ValueKind::kDecimal), SqlType::kNumeric, "1.5E+03"},
      {"largest double", Number(std::numeric_limits<double>::max()), SqlType::kDouble, "1.7976931348623157e+308"},
      {"least double", Number(std::numeric_limits<double>::denorm_min()), SqlType::kDouble, "5e-324"},
      {"negative", Number(-0.5), SqlType::kDouble, "-0.5"},
      {"least integer", Integer(-2147483648), SqlType::kInteger, "-2147483648"},
      {"true", Flag(true), SqlType::kBoolean, "t"},
      {"false", Flag(false), SqlType::kBoolean, "f"},
      {"first date", Date(1, 1, 1), SqlType::kDate, "0001-01-01"},
      {"stored date", Text("19991231", ValueKind::kDate), SqlType::kDate, "1999-12-31"},
      {"timestamp", Date(2000, 2, 29, 86399999), SqlType::kTimestamp, "2000-02-29T23:59:59.999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string got = CopyValue(c.value, c.type);
    if (c.copy.size() < 200) {
      EXPECT_EQ(got, c.copy);
      continue;
    }
    auto at = static_cast<std::size_t>(std::mismatch(got.begin(), got.end(), c.copy.begin(), c.copy.end()).first - got.begin());
    EXPECT_TRUE(got == c.copy) << got.size() << " bytes where " << c.copy.size() << " were meant, first apart at "
                               << at << ": " << got.substr(at, 40);
  }
}

// A row is its values joined by tabs and a line's end, whether its line
// fits the sink's room at once or not; a row of no values is an empty line.
TEST(Sql, CopyRows) {
  const std::vector<SqlType> types = {SqlType::kText, SqlType::kInteger, SqlType::kBoolean};
  std::string memo(300000, 'x');
  for (const std::string& text : {std::string("a\tb"), memo}) {
    SCOPED_TRACE(text.size());
    Row row;
    row.values = {Text(text), Value{}, Flag(true)};
    std::string expected = text == memo ? memo : "a\\tb";
    EXPECT_EQ(Written([&](Sink& sink) { PutCopyRow(sink, row, types); }), expected + "\t\\N\tt\n");
  }
  EXPECT_EQ(Written([](Sink& sink) { PutCopyRow(sink, Row{}, {}); }), "\n");
  // A table's line room holds its widest rows, every byte escaped; a memo
  // column leaves the room to be reckoned row by row.
  TableInfo info;
  info.format = "dbf";
  for (SqlType type : {SqlType::kText, SqlType::kBinary, SqlType::kDate}) {
    Column c;
    c.width = 4;
    c.type = type == SqlType::kDate ? "D" : "C";
    c.binary = type == SqlType::kBinary;
    info.columns.push_back(c);
  }
  std::size_t room = CopyLineRoom(info);
  ASSERT_NE(room, 0u);
  const std::vector<SqlType> tableTypes = {SqlType::kText, SqlType::kBinary, SqlType::kDate};
  Row wide;
  // Four cp437 bytes of box drawing, three bytes each in UTF-8: no escape,
  // but the most a width of 4 decodes to; then a row of all escapes.
  const std::string boxes = "\xe2\x95\x94\xe2\x95\x97\xe2\x95\x9a\xe2\x95\x9d";
  wide.values = {Text(boxes), Text("\xff\x00\\\t", ValueKind::kBinary), Text("20240229", ValueKind::kDate)};
  Row escapes;
  escapes.values = {Text("\\\t\n\r"), Text("\t", ValueKind::kBinary), Value{}};
  for (const Row& r : {wide, escapes}) {
    std::string reckoned = Written([&](Sink& sink) { PutCopyRow(sink, r, tableTypes); });
    EXPECT_EQ(Written([&](Sink& sink) { PutCopyRow(sink, r, tableTypes, room); }), reckoned);
    EXPECT_LE(reckoned.size(), room);
  }
  EXPECT_EQ(Written([&](Sink& sink) { PutCopyRow(sink, escapes, tableTypes, room); }), "\\\\\\t\\n\\r\t\\\\x09\t\\N\n");
  info.columns[0].unbounded = true;
  EXPECT_EQ(CopyLineRoom(info), 0u);
}

TEST(Sql, ColumnTypesAndIdentifiers) {
  TableInfo dbf;
  dbf.table = "my \"t\"";
  dbf.format = "dbf";
  for (const char* t : {"C", "N", "F", "Y", "I", "+", "O", "B", "D", "T", "L", "G", "M", "_deleted"}) {
    Column c;
    c.name = std::string("f") + t;
    c.type = t;
    dbf.columns.push_back(c);
  }
  EXPECT_EQ(SqlCreateTable(dbf, SqlColumnTypes(dbf), false),
            "CREATE TABLE \"my \"\"t\"\"\" (\"fC\" TEXT, \"fN\" NUMERIC, \"fF\" NUMERIC, \"fY\" NUMERIC, "
            "\"fI\" INTEGER, \"f+\" INTEGER, \"fO\" DOUBLE PRECISION, \"fB\" DOUBLE PRECISION, \"fD\" DATE, "
            "\"fT\" TIMESTAMP, \"fL\" BOOLEAN, \"fG\" BYTEA, \"fM\" TEXT, \"f_deleted\" BOOLEAN)");
  dbf.columns[7].unbounded = true;  // B as a binary memo
  EXPECT_EQ(SqlColumnTypes(dbf)[7], SqlType::kBinary);
  EXPECT_STREQ(SqlTypeName(SqlType::kBinary, true), "BLOB");
  TableInfo db;
  db.table = "T";
  db.format = "db";
  for (const char* t : {"A", "N", "$", "S", "D", "I", "M"}) {
    Column c;
    c.name = t;
    c.type = t;
    db.columns.push_back(c);
  }
  EXPECT_EQ(SqlCreateTable(db, SqlColumnTypes(db), true),
            "CREATE TABLE \"T\" (\"A\" TEXT, \"N\" DOUBLE PRECISION, \"$\" DOUBLE PRECISION, \"S\" INTEGER, "
            "\"D\" DATE, \"I\" INTEGER, \"M\" TEXT)");
}

// A whole script: keyword and repeated names, every kind of dBase III+
// value, a deleted record skipped. PostgreSQL's rows are COPY's under
// lower-case names, --inserts writes them as INSERTs under the same names,
// the sqlite dialect as INSERTs under the stored names; 501 rows take two
// INSERTs.
TEST(Sql, WholeScriptInBothDialects) {
  TestDir dir;
  DbfSpec s;
  s.fields = {{"SELECT", 'C', 6, 0}, {"select", 'N', 5, 1}, {"DATE", 'D', 8, 0}, {"L", 'L', 1, 0}};
  s.records = {{{"it's", " -1.5", "19991231", "T"}}, {{"", "", "", "?"}}, {{"gone", "1", "20000101", "F"}, true}};
  WriteFile("ORDER.DBF", BuildDbf(s));
  const std::string settings = "SET standard_conforming_strings = on;\nSET client_encoding = 'UTF8';\nBEGIN;\n";
  const std::string create = "CREATE TABLE \"order\" (\"select\" TEXT, \"select_2\" NUMERIC, \"date\" DATE, \"l\" BOOLEAN);\n";
  FullRun pg = RunFull(TABLECAT_PATH, {"-f", "sql", "ORDER.DBF"});
  EXPECT_EQ(pg.status, 0) << pg.err;
  EXPECT_EQ(pg.out, settings + create +
                        "COPY \"order\" (\"select\", \"select_2\", \"date\", \"l\") FROM stdin;\n"
                        "it's\t-1.5\t1999-12-31\tt\n\t\\N\t\\N\t\\N\n\\.\nCOMMIT;\n");
  const std::string rows = "('it''s',-1.5,'1999-12-31',TRUE),\n('',NULL,NULL,NULL);\nCOMMIT;\n";
  FullRun inserts = RunFull(TABLECAT_PATH, {"-f", "sql", "--inserts", "ORDER.DBF"});
  EXPECT_EQ(inserts.status, 0) << inserts.err;
  EXPECT_EQ(inserts.out, settings + create + "INSERT INTO \"order\" VALUES\n" + rows);
  FullRun lite = RunFull(TABLECAT_PATH, {"-f", "sql", "--dialect", "sqlite", "ORDER.DBF"});
  EXPECT_EQ(lite.status, 0) << lite.err;
  EXPECT_EQ(lite.out, "BEGIN;\nCREATE TABLE \"ORDER\" (\"SELECT\" TEXT, \"select_2\" NUMERIC, \"DATE\" DATE, \"L\" BOOLEAN);\n"
                      "INSERT INTO \"ORDER\" VALUES\n" + rows);

  DbfSpec many;
  many.fields = {{"N", 'N', 4, 0}};
  for (int i = 0; i < 501; ++i) many.records.push_back({{std::to_string(i)}});
  WriteFile("MANY.DBF", BuildDbf(many));
  FullRun r = RunFull(TABLECAT_PATH, {"-f", "sql", "--dialect=sqlite", "MANY.DBF"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string expected = "BEGIN;\nCREATE TABLE \"MANY\" (\"N\" NUMERIC);\nINSERT INTO \"MANY\" VALUES\n";
  for (int i = 0; i < 501; ++i) {
    if (i == 500) expected += ";\nINSERT INTO \"MANY\" VALUES\n";
    else if (i > 0) expected += ",\n";
    expected += "(" + std::to_string(i) + ")";
  }
  EXPECT_EQ(r.out, expected + ";\nCOMMIT;\n");
}

// No fields: PostgreSQL takes a table of no columns, its rows as empty
// lines of COPY, or with --inserts one by one; SQLite takes no such table,
// and nothing is written for it.
TEST(Sql, ATableWithoutFields) {
  TestDir dir;
  DbfSpec none;
  none.records = {{{}}, {{}, true}, {{}}};
  WriteFile("NONE.DBF", BuildDbf(none));
  FullRun pg = RunFull(TABLECAT_PATH, {"-f", "sql", "NONE.DBF"});
  EXPECT_EQ(pg.status, 0) << pg.err;
  const std::string head = "SET standard_conforming_strings = on;\nSET client_encoding = 'UTF8';\nBEGIN;\n"
                           "CREATE TABLE \"none\" ();\n";
  EXPECT_EQ(pg.out, head + "COPY \"none\" FROM stdin;\n\n\n\\.\nCOMMIT;\n");
  FullRun inserts = RunFull(TABLECAT_PATH, {"-f", "sql", "--inserts", "NONE.DBF"});
  EXPECT_EQ(inserts.status, 0) << inserts.err;
  EXPECT_EQ(inserts.out, head + "INSERT INTO \"none\" DEFAULT VALUES;\nINSERT INTO \"none\" DEFAULT VALUES;\nCOMMIT;\n");
  FullRun lite = RunFull(TABLECAT_PATH, {"-f", "sql", "--dialect", "sqlite", "NONE.DBF"});
  EXPECT_EQ(lite.status, 1);
  EXPECT_EQ(lite.out, "");
  EXPECT_EQ(lite.err, "tablecat: NONE.DBF: a table without fields cannot be stored in SQLite\n");
}

// C and M fields flagged binary are columns of their bytes in both
// dialects; the flag on a number changes nothing.
TEST(Sql, FieldsFlaggedBinaryAreBytes) {
  TestDir dir;
  MemoFile fp = BuildFpt(32, {{1, std::string("\x00\xffz", 3)}});
  FamSpec s;
  s.version = 0x30;
  s.tableFlags = 0x02;
  s.fields = {{"CB", 'C', 3, 0, 0x04}, {"MB", 'M', 4, 0, 0x04}, {"NB", 'N', 3, 0, 0x04}, {"C", 'C', 2}};
  s.records = {{{std::string("a\0\x80", 3), Le32(fp.blocks[0]), " 12", "ok"}}};
  WriteFile("T.DBF", BuildFam(s));
  WriteFile("T.FPT", fp.bytes);
  FullRun pg = RunFull(TABLECAT_PATH, {"-f", "sql", "T.DBF"});
  EXPECT_EQ(pg.status, 0) << pg.err;
  EXPECT_NE(pg.out.find("CREATE TABLE \"t\" (\"cb\" BYTEA, \"mb\" BYTEA, \"nb\" NUMERIC, \"c\" TEXT);\n"
                        "COPY \"t\" (\"cb\", \"mb\", \"nb\", \"c\") FROM stdin;\n\\\\x610080\t\\\\x00ff7a\t12\tok\n"),
            std::string::npos)
      << pg.out;
  FullRun lite = RunFull(TABLECAT_PATH, {"-f", "sql", "--dialect", "sqlite", "T.DBF"});
  EXPECT_EQ(lite.status, 0) << lite.err;
  EXPECT_NE(lite.out.find("CREATE TABLE \"T\" (\"CB\" BLOB, \"MB\" BLOB, \"NB\" NUMERIC, \"C\" TEXT);\n"
                          "INSERT INTO \"T\" VALUES\n(X'610080',X'00ff7a',12,'ok');\n"),
            std::string::npos)
      << lite.out;
}

// The sqlite3 shell loads a memo of thousands of CRs, and one of a few,
// and gives back the same text: UTF-8, every CR in its place.
TEST(Sql, TheSqliteShellLoadsTextsOfManyCrs) {
  const std::string shell = "/usr/bin/sqlite3";
  ASSERT_TRUE(std::filesystem::exists(shell)) << "tools/test.sh installs the sqlite3 shell";
  TestDir dir;
  std::string many;
  for (int i = 0; i < 3000; ++i) many += "caf\x82\r\n";
  MemoFile dbt = BuildDbt3({many, "a\rb\r"});
  FamSpec s;
  s.version = 0x83;
  s.fields = {{"M", 'M', 10}};
  s.records = {{{MemoDigits(dbt.blocks[0])}}, {{MemoDigits(dbt.blocks[1])}}};
  WriteFile("T.DBF", BuildFam(s));
  WriteFile("T.DBT", dbt.bytes);
  FullRun sql = RunFull(TABLECAT_PATH, {"-e", "cp437", "-f", "sql", "--dialect", "sqlite", "T.DBF"});
  ASSERT_EQ(sql.status, 0) << sql.err;
  FullRun load = RunFull(shell, {"-bail", "t.sqlite"}, sql.out);
  ASSERT_EQ(load.status, 0) << load.err;
  std::string utf8;
  for (int i = 0; i < 3000; ++i) utf8 += "caf\xc3\xa9\r\n";
  FullRun back = RunFull(shell, {"t.sqlite", "SELECT typeof(M), length(M), hex(M) FROM T ORDER BY rowid"});
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.out, "text|18000|" + Hex(utf8) + "\ntext|4|" + Hex("a\rb\r") + "\n");
}

// PostgreSQL's names are lower case, the table's too; a name that a
// suffix would repeat takes the next free one, a field's own name staying
// as it is; keywords and quotes are quoted. --keep-case and the sqlite
// dialect keep the names as stored.
TEST(Sql, PostgresNames) {
  TestDir dir;
  DbfSpec s;
  s.fields = {{"NAME", 'C', 1, 0}, {"name", 'C', 1, 0}, {"NAME_2", 'C', 1, 0}, {"SELECT", 'C', 1, 0}, {"A\"B", 'C', 1, 0}};
  s.records = {{{"a", "b", "c", "d", "e"}}};
  WriteFile("My Table.DBF", BuildDbf(s));
  const std::string lower = "CREATE TABLE \"my table\" (\"name\" TEXT, \"name_3\" TEXT, \"name_2\" TEXT, "
                            "\"select\" TEXT, \"a\"\"b\" TEXT);\nCOPY \"my table\" (\"name\", \"name_3\", \"name_2\", "
                            "\"select\", \"a\"\"b\") FROM stdin;\n";
  const std::string kept = "CREATE TABLE \"My Table\" (\"NAME\" TEXT, \"name_3\" TEXT, \"NAME_2\" TEXT, "
                           "\"SELECT\" TEXT, \"A\"\"B\" TEXT);\n";
  const struct {
    std::vector<std::string> args;
    std::string names;
  } cases[] = {
      {{"-f", "sql"}, lower},
      {{"-f", "sql", "--keep-case"}, kept + "COPY \"My Table\" (\"NAME\", \"name_3\", \"NAME_2\", \"SELECT\", \"A\"\"B\") FROM stdin;\n"},
      {{"-f", "sql", "--dialect", "sqlite"}, kept + "INSERT INTO \"My Table\" VALUES\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("My Table.DBF");
    SCOPED_TRACE(args[args.size() - 2]);
    FullRun r = RunFull(TABLECAT_PATH, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("BEGIN;\n" + c.names), std::string::npos) << r.out;
  }
  EXPECT_EQ(RunFull(TABLECAT_PATH, {"My Table.DBF"}).out, "NAME,name_3,NAME_2,SELECT,\"A\"\"B\"\na,b,c,d,e\n");
}

// --replace drops a table of the name first, inside the transaction.
TEST(Sql, ReplaceDropsTheTableFirst) {
  TestDir dir;
  DbfSpec s;
  s.fields = {{"N", 'N', 2, 0}};
  s.records = {{{"1"}}};
  WriteFile("T.DBF", BuildDbf(s));
  for (const char* dialect : {"postgres", "sqlite"}) {
    SCOPED_TRACE(dialect);
    FullRun r = RunFull(TABLECAT_PATH, {"-f", "sql", "--replace", "--dialect", dialect, "T.DBF"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string table = dialect == std::string("sqlite") ? "\"T\"" : "\"t\"";
    EXPECT_NE(r.out.find("BEGIN;\nDROP TABLE IF EXISTS " + table + ";\nCREATE TABLE " + table + " ("), std::string::npos)
        << r.out;
  }
}

// A table that fails after rows were written: its COPY data is ended
// where a row ended, then rolled back; --inserts ends its statement.
TEST(Sql, ATableNotReadWholeEndsItsCopyAndRollsBack) {
  TestDir dir;
  DbfSpec s;
  s.fields = {{"N", 'N', 8, 0}};
  for (int i = 0; i < 50000; ++i) s.records.push_back({{std::to_string(i)}});
  s.truncateAt = 32 + 32 + 1 + 9 * 40000;  // header, one field, its end mark; 40,000 records
  WriteFile("CUT.DBF", BuildDbf(s));
  FullRun copy = RunFull(TABLECAT_PATH, {"-q", "-f", "sql", "CUT.DBF"});
  EXPECT_EQ(copy.status, 1);
  EXPECT_NE(copy.err.find("the file ends inside record"), std::string::npos) << copy.err;
  ASSERT_GT(copy.out.size(), 1000u) << "the failure must come after rows were read";
  std::size_t rows = copy.out.find("FROM stdin;\n") + 12;
  std::size_t end = copy.out.find("\\.\n");
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(copy.out.substr(end), "\\.\nROLLBACK;\n");
  std::string expected;
  for (std::size_t i = 0; expected.size() < end - rows; ++i) expected += std::to_string(i) + "\n";
  EXPECT_EQ(copy.out.substr(rows, end - rows), expected);
  FullRun inserts = RunFull(TABLECAT_PATH, {"-q", "-f", "sql", "--inserts", "CUT.DBF"});
  EXPECT_EQ(inserts.status, 1);
  EXPECT_EQ(inserts.out.substr(inserts.out.size() - 12), ";\nROLLBACK;\n");
  EXPECT_EQ(inserts.out.find("COMMIT"), std::string::npos);
}

// Lower case is ASCII's alone, as PostgreSQL folds a name typed unquoted
// in a UTF-8 database; columns equal once lowered are told apart again.
TEST(Sql, PostgresNamesOfAnyColumns) {
  TableInfo info;
  info.table = "\xc3\x84RGER T";
  for (const char* name : {"ID", "id", "id_2", "\xc3\x84NDERUNG"}) {
    Column c;
    c.name = name;
    info.columns.push_back(c);
  }
  SqlNames lower = PostgresNames(info, false);
  EXPECT_EQ(lower.table, "\xc3\x84rger t");
  EXPECT_EQ(lower.columns, (std::vector<std::string>{"id", "id_3", "id_2", "\xc3\x84nderung"}));
  SqlNames kept = PostgresNames(info, true);
  EXPECT_EQ(kept.table, info.table);
  EXPECT_EQ(kept.columns, (std::vector<std::string>{"ID", "id", "id_2", "\xc3\x84NDERUNG"}));
}
