// tablecat --postgres without a server: connection strings libpq cannot
// read (usage errors that never echo a password), a server that is not
// running (status 1, every table named, nothing read), the tables' names
// as PostgreSQL compares them, and a build without libpq that says so.
// What a real server stores and refuses is checked by tools/sql_check.sh.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/dbfwriter.h"
#include "tests/support/testdir.h"

namespace {

FullRun Tablecat(const std::vector<std::string>& args) { return RunFull(TABLECAT_PATH, args); }

DbfSpec Items() {
  DbfSpec s;
  s.fields = {{"ITEM", 'C', 8, 0}, {"QTY", 'N', 5, 0}};
  s.records = {{{"nut", "3"}}, {{"bolt", "12"}}};
  return s;
}

}  // namespace

#if TABLECAT_POSTGRES

namespace {

// Every line of `err` starts "tablecat: ".
void ExpectOneLineEach(const std::string& err) {
  std::size_t start = 0;
  while (start < err.size()) {
    EXPECT_EQ(err.compare(start, 10, "tablecat: "), 0) << err;
    std::size_t end = err.find('\n', start);
    start = end == std::string::npos ? err.size() : end + 1;
  }
}

}  // namespace

TEST(TablecatPostgres, ConnectionStringsLibpqCannotReadAreUsageErrors) {
  TestDir dir;
  WriteFile("A.DBF", BuildDbf(Items()));
  // libpq's complaint about these quotes the string, password and all.
  static const struct {
    std::string conninfo, says;
  } cases[] = {
      {"postgresql://u:Sekrit%zz@h/db", "invalid percent-encoded token"},
      {"postgresql://u:Sekrit@[::1/db", "end of string reached when looking for matching \"]\""},
      {"postgresql://u:Sekrit@h/db?bogus=1", "invalid URI query parameter"},
      {"host=h password=Sekrit bogus=1", "invalid connection option \"bogus\""},
      {"host=h password='Sekrit", "unterminated quoted string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.conninfo);
    FullRun r = Tablecat({"--postgres", c.conninfo, "A.DBF"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("tablecat: --postgres: not a connection string libpq reads: " + c.says), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Try 'tablecat --help'"), std::string::npos);
    EXPECT_EQ(r.err.find("Sekrit"), std::string::npos) << r.err;
  }
}

// The server is looked for once, before any table: each table is named as
// not loaded, with the database, the socket and libpq's reason on one line.
TEST(TablecatPostgres, AServerNotRunningLoadsNothing) {
  TestDir dir;
  WriteFile("A.DBF", BuildDbf(Items()));
  WriteFile("B.DBF", BuildDbf(Items()));
  std::filesystem::create_directories("sock");
  for (const std::string& host : {dir.File("sock"), dir.File("missing")}) {
    SCOPED_TRACE(host);
    FullRun r = Tablecat({"--postgres", "host=" + host + " dbname=shop user=me password=Sekrit", "A.DBF", "B.DBF"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    for (const char* table : {"A.DBF", "B.DBF"}) {
      std::string head = std::string("tablecat: ") + table + ": cannot connect to the database shop on " + host + ": ";
      EXPECT_NE(r.err.find(head), std::string::npos) << r.err;
    }
    EXPECT_NE(r.err.find("No such file or directory Is the server running"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Sekrit"), std::string::npos) << r.err;
    ExpectOneLineEach(r.err);
  }
}

// PostgreSQL tells names apart exactly, and we give it lower case unless
// --keep-case: A and a are one table, refused before any connection, or
// two, which get as far as the server.
TEST(TablecatPostgres, TablesOfOneNameAreRefusedAsPostgresComparesNames) {
  TestDir dir;
  WriteFile("A.DBF", BuildDbf(Items()));
  std::filesystem::create_directories("sub");
  WriteFile("sub/a.dbf", BuildDbf(Items()));
  std::string conninfo = "host=" + dir.File("missing") + " dbname=shop";
  static const struct {
    std::vector<std::string> extra;
    int status;
    std::string says;
  } cases[] = {
      {{}, 2, "tablecat: the tables A.DBF and sub/a.dbf would both load the table \"a\""},
      {{"--keep-case"}, 1, "tablecat: sub/a.dbf: cannot connect to the database shop"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.extra;
    args.insert(args.end(), {"--postgres", conninfo, "A.DBF", "sub/a.dbf"});
    FullRun r = Tablecat(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

#else

TEST(TablecatPostgres, ABuildWithoutLibpqSaysSo) {
  TestDir dir;
  WriteFile("A.DBF", BuildDbf(Items()));
  FullRun r = Tablecat({"--postgres", "dbname=shop", "A.DBF"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tablecat: A.DBF: this tablecat was built without PostgreSQL support: load with -f sql | psql\n");
}

#endif
