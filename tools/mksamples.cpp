// mksamples DIR: writes the demo's sample tables into DIR: a dBase table,
// a keyed .DB table with its primary index and an unkeyed .DB table, each
// with every field type, blank values, quotes, and (for the .DB tables)
// several blocks.
#include <cstdio>
#include <string>

#include "tests/support/dbfwriter.h"
#include "tests/support/pxwriter.h"

namespace {

DbfSpec Customers() {
  DbfSpec s;
  s.fields = {{"CUSTNO", 'N', 6, 0}, {"NAME", 'C', 24, 0},  {"CITY", 'C', 16, 0},
              {"BALANCE", 'N', 10, 2}, {"SINCE", 'D', 8, 0}, {"ACTIVE", 'L', 1, 0}};
  s.records = {
      {{"1001", "Acme Tools", "Springfield", "1520.75", "19880314", "T"}},
      {{"1002", "Baker & Sons", "Shelbyville", "-45.10", "19910102", "T"}},
      {{"1003", "The \"Corner\" Shop", "Ogdenville", "0", "19920229", "F"}},
      {{"1004", "Delta, Inc.", "North Haverbrook", "98012.5", "", "T"}},
      {{"1005", "Old Account", "Capital City", "", "19790701", "F"}, true},
  };
  return s;
}

const char* const kNames[] = {"Acme Tools", "Baker & Sons", "The \"Corner\" Shop", "Delta, Inc.",
                              "Old Account", "Fine Foods", "Grand Hotel", "Harbour Supply"};
const char* const kCities[] = {"Springfield", "Shelbyville", "Ogdenville", "North Haverbrook"};

// A keyed table: the first field is the key, records in key order. Every
// field type of the format, including a logical field (type 9) that the
// export leaves empty; blanks in every column of some records.
PxTableSpec Accounts() {
  PxTableSpec t;
  t.fields = {PxLongField("CustNo"),     PxAlphaField("Name", 20), PxAlphaField("City", 16),
              PxCurrencyField("Balance"), PxDateField("Since"),    PxShortField("Visits"),
              PxNumberField("Rating"),   PxField{9, 1, "Active"}};
  t.keyFields = 1;
  t.tableName = "ACCOUNTS.DB";
  for (int i = 0; i < 40; ++i) {
    PxRecord r;
    if (i % 13 == 12) {
      r.values = {PxLong(1001 + i)};  // every other field blank
    } else {
      r.values = {PxLong(1001 + i),
                  PxAlpha(kNames[i % 8]),
                  PxAlpha(kCities[i % 4]),
                  PxNumber(1520.75 * (i - 7)),
                  PxDate(PxDayNumber(1980 + i % 20, 1 + i % 12, 1 + (i * 7) % 28)),
                  PxShort(static_cast<std::int16_t>(i * 3)),
                  PxNumber(i / 8.0),
                  PxRaw(i % 2 == 0 ? "\x01" : "\x00")};
    }
    t.records.push_back(r);
  }
  t.blockSizeK = 1;
  return t;
}

// An unkeyed table whose chain is not in the file's block order.
PxTableSpec Orders() {
  PxTableSpec t;
  t.fields = {PxAlphaField("Item", 12), PxShortField("Qty"), PxNumberField("Price"),
              PxDateField("Shipped"), PxAlphaField("Remark", 30)};
  t.tableName = "ORDERS.DB";
  for (int i = 0; i < 60; ++i) {
    PxRecord r;
    r.values = {PxAlpha(i % 5 == 0 ? "12\"Pipe" : "Bolt M" + std::to_string(4 + i % 6)),
                i % 7 == 3 ? PxBlank() : PxShort(static_cast<std::int16_t>(1 + i % 9)),
                PxNumber(i % 11 == 0 ? 1e15 / 3 : 0.25 * i),
                i % 6 == 5 ? PxBlank() : PxDate(PxDayNumber(1993, 4, 1 + i % 28)),
                PxAlpha(i % 4 == 0 ? "urgent, by hand   " : "")};
    t.records.push_back(r);
  }
  t.blockSizeK = 1;
  t.recordsPerBlock = std::vector<int>{18, 18, 18, 6};
  t.blockOrder = {3, 1, 4, 2};
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 1;
  }
  std::string dir = argv[1];
  WriteFile(dir + "/CUSTOMER.DBF", BuildDbf(Customers()));
  std::printf("wrote %s/CUSTOMER.DBF\n", dir.c_str());
  PxTableSpec accounts = Accounts();
  PxIndexSpec index;
  index.indexName = "ACCOUNTS.PX";
  WritePxTable(dir + "/ACCOUNTS.DB", accounts);
  WritePxIndex(dir + "/ACCOUNTS.PX", accounts, index);
  std::printf("wrote %s/ACCOUNTS.DB and ACCOUNTS.PX\n", dir.c_str());
  WritePxTable(dir + "/ORDERS.DB", Orders());
  std::printf("wrote %s/ORDERS.DB\n", dir.c_str());
  return 0;
}
