// tablecat --sqlite end to end: both table formats loaded into one
// database, then read back through the SQLite library of the same build,
// with every value's storage class. Built for another processor (and run
// under its emulator) this is where the target's SQLite is seen to work.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "tests/support/dbfwriter.h"
#include "tests/support/pxwriter.h"
#include "tests/support/testdir.h"

namespace {

// Each row of `table`, its columns as "storage class:quoted value" joined by
// " | ", in the order they were stored.
std::vector<std::string> Rows(const std::string& database, const std::string& table) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << database << ": " << sqlite3_errmsg(db);
    sqlite3_close_v2(db);
    return rows;
  }
  sqlite3_stmt* select = nullptr;
  std::string sql = "SELECT * FROM \"" + table + "\" ORDER BY rowid";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
  } else {
    while (sqlite3_step(select) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(select); ++i) {
        static const char* const kClass[] = {"?", "integer", "real", "text", "blob", "null"};
        if (i > 0) row += " | ";
        row += kClass[sqlite3_column_type(select, i)];
        if (sqlite3_column_type(select, i) != SQLITE_NULL) {
          row += ":";
          row += reinterpret_cast<const char*>(sqlite3_column_text(select, i));
        }
      }
      rows.push_back(row);
    }
  }
  sqlite3_finalize(select);
  sqlite3_close_v2(db);
  return rows;
}

}  // namespace

// The .DB table's binary numbers and dates and the .DBF table's digits
// both arrive as the numbers and dates they are (a long integer is read
// as a number, as the engine gives it, so it is a real), nulls as NULL;
// the deleted .DBF record stays out.
TEST(TablecatSqlite, BothFormatsReadBackThroughTheLibrary) {
  TestDir dir;
  PxTableSpec px;
  px.fields = {PxAlphaField("Name", 8), PxShortField("Small"), PxLongField("Big"), PxCurrencyField("Cost"),
               PxNumberField("Ratio"), PxDateField("When")};
  px.records = {{{PxAlpha("ann"), PxShort(-7), PxLong(100000), PxNumber(1250.5), PxNumber(-0.1),
                  PxDate(PxDayNumber(1993, 4, 5))},
                 {}},
                {{PxAlpha("bob"), PxBlank(), PxBlank(), PxBlank(), PxBlank(), PxBlank()}, {}}};
  WritePxTable("PARTS.DB", px);
  DbfSpec dbf;
  dbf.fields = {{"CUSTNO", 'N', 6, 0}, {"NAME", 'C', 20, 0}, {"BALANCE", 'N', 10, 2}, {"SINCE", 'D', 8, 0},
                {"ACTIVE", 'L', 1, 0}};
  dbf.records = {{{"1001", "Acme Tools", "1520.75", "19880314", "T"}},
                 {{"1002", "", "", "", "?"}},
                 {{"1003", "Old", "", "", " "}, true}};
  WriteFile("CUST.DBF", BuildDbf(dbf));

  FullRun r = RunFull(TABLECAT_PATH, {"--sqlite", "x.db", "PARTS.DB", "CUST.DBF"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Rows("x.db", "PARTS"),
            (std::vector<std::string>{
                "text:ann | integer:-7 | real:100000.0 | real:1250.5 | real:-0.1 | text:1993-04-05",
                "text:bob | null | null | null | null | null",
            }));
  EXPECT_EQ(Rows("x.db", "CUST"), (std::vector<std::string>{
                                      "integer:1001 | text:Acme Tools | real:1520.75 | text:1988-03-14 | integer:1",
                                      "integer:1002 | text: | null | null | null",
                                  }));
}
