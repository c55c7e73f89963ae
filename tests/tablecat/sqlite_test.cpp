// tablecat --sqlite: tables of both formats stored with their types, a
// table already there kept unless replaced, a table not read whole rolled
// back, databases it cannot load into, and rows stored several to a
// statement, each in its place. What was stored is read back through the
// SQLite library.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/dbfwriter.h"
#include "tests/support/famwriter.h"
#include "tests/support/pxwriter.h"
#include "tests/support/testdir.h"

namespace {

FullRun Tablecat(const std::vector<std::string>& args) { return RunFull(TABLECAT_PATH, args); }

// Every row of `sql` on database `file`, its columns joined by '|'.
std::vector<std::string> Query(const std::string& file, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      if (i > 0) row += '|';
      const unsigned char* text = sqlite3_column_text(st, i);
      row += text == nullptr ? "<null>" : reinterpret_cast<const char*>(text);
    }
    rows.push_back(row);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

std::vector<std::string> Tables(const std::string& file) {
  return Query(file, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
}

DbfSpec Orders(const std::string& first) {
  DbfSpec s;
  s.fields = {{"ITEM", 'C', 8, 0}, {"QTY", 'N', 5, 0}};
  s.records = {{{first, "3"}}, {{"bolt", "12"}}};
  return s;
}

// Day i of a year's calendar as stored ("2000MMDD") or read back
// ("2000-MM-DD").
std::string Day(int i, bool stored) {
  char out[16];
  std::snprintf(out, sizeof out, stored ? "2000%02d%02d" : "2000-%02d-%02d", 1 + i % 12, 1 + i % 28);
  return out;
}

}  // namespace

// Both formats in one run, into a database whose name the library would
// otherwise take for an in-memory one: typed columns, empty text apart
// from null, a deleted record skipped, keyword and repeated field names.
TEST(TablecatSqlite, TablesOfBothFormatsAreStoredWithTheirTypes) {
  TestDir dir;
  DbfSpec s;
  s.fields = {{"SELECT", 'C', 6, 0}, {"select", 'N', 6, 1}, {"DATE", 'D', 8, 0}, {"L", 'L', 1, 0}, {"I", 'N', 4, 0}};
  s.records = {{{"it's", " -1.5", "19991231", "T", "12"}},
               {{"", "", "", "?", ""}},
               {{"gone", "1", "20000101", "F", "1"}, true}};
  WriteFile("ORDER.DBF", BuildDbf(s));
  PxTableSpec t;
  t.fields = {PxAlphaField("Name", 10), PxShortField("Qty"), PxNumberField("Price"), PxDateField("Day"),
              PxLongField("Id")};
  t.records = {{{PxAlpha("a\r\n\"b\""), PxShort(-7), PxNumber(0.1), PxDate(PxDayNumber(1993, 4, 5)), PxLong(-9)}, {}},
               {{PxBlank(), PxBlank(), PxBlank(), PxBlank(), PxBlank()}, {}}};
  WritePxTable("Parts.DB", t);

  FullRun r = Tablecat({"-q", "--sqlite", ":memory:", "ORDER.DBF", "Parts.DB"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  ASSERT_TRUE(std::filesystem::exists(":memory:"));
  const std::string db = "./:memory:";
  EXPECT_EQ(Tables(db), (std::vector<std::string>{"ORDER", "Parts"}));
  EXPECT_EQ(Query(db, "SELECT group_concat(name || ' ' || type, ', ') FROM pragma_table_info('ORDER')"),
            std::vector<std::string>{"SELECT TEXT, select_2 NUMERIC, DATE DATE, L BOOLEAN, I NUMERIC"});
  EXPECT_EQ(Query(db, "SELECT quote(\"SELECT\"), quote(select_2), quote(\"DATE\"), quote(L), typeof(I) FROM \"ORDER\""),
            (std::vector<std::string>{"'it''s'|-1.5|'1999-12-31'|1|integer", "''|NULL|NULL|NULL|null"}));
  EXPECT_EQ(Query(db, "SELECT group_concat(name || ' ' || type, ', ') FROM pragma_table_info('Parts')"),
            std::vector<std::string>{"Name TEXT, Qty INTEGER, Price DOUBLE PRECISION, Day DATE, Id INTEGER"});
  EXPECT_EQ(Query(db, "SELECT Name = 'a' || char(13, 10) || '\"b\"', length(Name), quote(Qty), quote(Price), "
                      "quote(Day), typeof(Id), Id FROM Parts"),
            (std::vector<std::string>{"1|6|-7|0.1|'1993-04-05'|integer|-9", "0|0|NULL|NULL|NULL|null|<null>"}));
}

// C and M fields flagged binary are stored as the bytes they hold; the
// flag on a number changes nothing.
TEST(TablecatSqlite, FieldsFlaggedBinaryAreBlobs) {
  TestDir dir;
  MemoFile fp = BuildFpt(32, {{1, std::string("\x00\xffz", 3)}});
  FamSpec s;
  s.version = 0x30;
  s.tableFlags = 0x02;
  s.fields = {{"CB", 'C', 3, 0, 0x04}, {"MB", 'M', 4, 0, 0x04}, {"NB", 'N', 3, 0, 0x04}, {"C", 'C', 2}};
  s.records = {{{std::string("a\0\x80", 3), Le32(fp.blocks[0]), " 12", "ok"}}};
  WriteFile("T.DBF", BuildFam(s));
  WriteFile("T.FPT", fp.bytes);
  FullRun r = Tablecat({"-q", "--sqlite", "out.db", "T.DBF"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Query("out.db", "SELECT group_concat(name || ' ' || type, ', ') FROM pragma_table_info('T')"),
            std::vector<std::string>{"CB BLOB, MB BLOB, NB NUMERIC, C TEXT"});
  EXPECT_EQ(Query("out.db", "SELECT typeof(CB), hex(CB), typeof(MB), hex(MB), typeof(NB), C FROM T"),
            std::vector<std::string>{"blob|610080|blob|00FF7A|integer|ok"});
}

// A table of that name already there (letter case ignored) is an error that
// leaves it as it was and stops no other table; --replace replaces it.
TEST(TablecatSqlite, ATableAlreadyThereIsKeptUnlessReplaced) {
  TestDir dir;
  WriteFile("ORDERS.DBF", BuildDbf(Orders("nut")));
  WriteFile("OTHER.DBF", BuildDbf(Orders("washer")));
  Query("x.db", "CREATE TABLE orders (kept TEXT)");
  Query("x.db", "INSERT INTO orders VALUES ('old')");

  FullRun r = Tablecat({"-q", "--sqlite", "x.db", "ORDERS.DBF", "OTHER.DBF"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tablecat: ORDERS.DBF: the database x.db already has a table \"ORDERS\" (--replace replaces it)\n");
  EXPECT_EQ(Query("x.db", "SELECT * FROM orders"), std::vector<std::string>{"old"});
  EXPECT_EQ(Query("x.db", "SELECT * FROM OTHER"), (std::vector<std::string>{"washer|3", "bolt|12"}));

  r = Tablecat({"-q", "--sqlite", "x.db", "--replace", "ORDERS.DBF"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Tables("x.db"), (std::vector<std::string>{"ORDERS", "OTHER"}));
  EXPECT_EQ(Query("x.db", "SELECT * FROM orders"), (std::vector<std::string>{"nut|3", "bolt|12"}));
}

// A table whose file ends inside its records: nothing of it is kept, and a
// table it was to replace is still there whole. The sql format, which
// cannot take back what it wrote, ends in ROLLBACK instead of COMMIT.
TEST(TablecatSqlite, ATableNotReadWholeIsRolledBack) {
  TestDir dir;
  DbfSpec s;
  s.fields = {{"N", 'N', 8, 0}};
  for (int i = 0; i < 50000; ++i) s.records.push_back({{std::to_string(i)}});
  s.truncateAt = 32 + 32 + 1 + 9 * 40000;  // header, one field, its end mark; 40,000 records
  WriteFile("CUT.DBF", BuildDbf(s));
  Query("x.db", "CREATE TABLE CUT (kept TEXT)");
  Query("x.db", "INSERT INTO CUT VALUES ('old')");

  FullRun csv = Tablecat({"-q", "CUT.DBF"});
  ASSERT_EQ(csv.status, 1);
  ASSERT_GT(csv.out.size(), 1000u) << "the failure must come after rows were read";

  FullRun r = Tablecat({"-q", "--sqlite", "x.db", "--replace", "CUT.DBF"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("tablecat: CUT.DBF: the file ends inside record"), std::string::npos) << r.err;
  EXPECT_EQ(Query("x.db", "SELECT * FROM CUT"), std::vector<std::string>{"old"});
  r = Tablecat({"-q", "--sqlite", "new.db", "CUT.DBF"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Tables("new.db").empty());

  FullRun sql = Tablecat({"-q", "-f", "sql", "--dialect", "sqlite", "CUT.DBF"});
  EXPECT_EQ(sql.status, 1);
  ASSERT_GT(sql.out.size(), 1000u);
  EXPECT_EQ(sql.out.substr(sql.out.size() - 12), ";\nROLLBACK;\n");
  EXPECT_EQ(sql.out.find("COMMIT"), std::string::npos);
}

TEST(TablecatSqlite, DatabasesItCannotLoadIntoAreLeftAlone) {
  TestDir dir;
  WriteFile("ORDERS.DBF", BuildDbf(Orders("nut")));
  DbfSpec none;
  WriteFile("NONE.DBF", BuildDbf(none));
  WriteFile("notes.txt", "these are no database pages, only words on a line that goes on\n");
  std::filesystem::create_directory("folder");
  static const struct {
    const char* database;
    const char* table;
    const char* error;
  } cases[] = {
      {"notes.txt", "ORDERS.DBF", "tablecat: cannot load into notes.txt: file is not a database\n"},
      {"folder", "ORDERS.DBF", "tablecat: cannot open the database folder: unable to open database file\n"},
      {"x.db", "NONE.DBF", "tablecat: NONE.DBF: a table without fields cannot be stored in SQLite\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.database);
    auto before = InputFilesHere();
    FullRun r = Tablecat({"-q", "--sqlite", c.database, c.table});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.error);
    EXPECT_EQ(r.out, "");
    before.erase("x.db");
    auto after = InputFilesHere();
    after.erase("x.db");
    EXPECT_EQ(after, before);
  }
  EXPECT_TRUE(Tables("x.db").empty());
}

// --sqlite stores rows several to a statement, holding each row's text
// until the statement is full, and those of a row too wide to wait for
// many one at a time: every row comes back in its place with its own
// values, whole statements, the rows left over at the end and a deleted
// record in the middle alike.
TEST(TablecatSqlite, EveryRowIsStoredInOrderWithItsValues) {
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
    TestDir dir;
    DbfSpec s;
    s.fields = {{"T", 'C', 12, 0}, {"N", 'N', 6, 1}, {"D", 'D', 8, 0}, {"L", 'L', 1, 0}};
    for (int f = 0; f < c.wideFields; ++f) s.fields.push_back({"W" + std::to_string(f), 'C', 254, 0});
    std::vector<std::string> expected;
    for (int i = 0; i < c.records; ++i) {
      std::string text = i % 5 == 0 ? "" : "it's " + std::to_string(i);
      bool blank = i % 7 == 3;
      DbfRecord r;
      r.values = {text, blank ? "" : std::to_string(i) + ".5", blank ? "" : Day(i, true), blank ? "?" : i % 2 ? "T" : "F"};
      std::string row = text + "|" + (blank ? "<null>|<null>|<null>" : std::to_string(i) + ".5|" + Day(i, false) + "|" + (i % 2 ? "1" : "0"));
      for (int f = 0; f < c.wideFields; ++f) {
        std::string wide(254, static_cast<char>('a' + (i + f) % 26));
        r.values.push_back(wide);
        row += "|" + wide;
      }
      s.records.push_back(r);
      expected.push_back(row);
      if (i == c.records / 2) s.records.push_back({{"gone", "1.0", "", "T"}, true});
    }
    WriteFile(std::string(c.name) + ".DBF", BuildDbf(s));
    FullRun run = RunFull(TABLECAT_PATH, {"-q", "--sqlite", "out.db", std::string(c.name) + ".DBF"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Query("out.db", std::string("SELECT * FROM ") + c.name + " ORDER BY rowid"), expected);
  }
}
