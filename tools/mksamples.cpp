// mksamples DIR: writes the demo's sample table, CUSTOMER.DBF, into DIR.
#include <cstdio>
#include <string>

#include "tests/support/dbfwriter.h"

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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 1;
  }
  std::string dir = argv[1];
  WriteFile(dir + "/CUSTOMER.DBF", BuildDbf(Customers()));
  std::printf("wrote %s/CUSTOMER.DBF\n", dir.c_str());
  return 0;
}
