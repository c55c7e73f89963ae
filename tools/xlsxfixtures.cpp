// xlsxfixtures DIR: the tables that the xlsx check reads back beyond the
// samples and the sql fixtures, written with the test suite's writers:
// texts of the cell's length and past it (one-, two- and four-byte
// characters), dates and times on both sides of 1 March 1900 and with
// milliseconds, and a table of fields and no records.
#include <cstdio>
#include <string>

#include "tests/support/dbfwriter.h"
#include "tests/support/famwriter.h"

namespace {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

void LongTexts(const std::string& dir) {
  MemoFile dbt = BuildDbt3({std::string(40000, 'x'), std::string(32767, 'y'), Repeat("\xc3\xa9", 33000),
                            Repeat("\xf0\x9f\x98\x80", 17000), "short"});
  FamSpec s;
  s.version = 0x83;
  s.fields = {{"C", 'C', 10}, {"M", 'M', 10}};
  for (std::uint32_t block : dbt.blocks) s.records.push_back({{"c", MemoDigits(block)}});
  WriteFile(dir + "/LONGTEXT.DBF", BuildFam(s));
  WriteFile(dir + "/LONGTEXT.DBT", dbt.bytes);
}

// Julian day numbers: 2415079 is 28 February 1900, 2415080 1 March 1900.
void Stamps(const std::string& dir) {
  FamSpec s;
  s.version = 0x30;
  s.fields = {{"T", 'T', 8}, {"D", 'D', 8}};
  s.records = {
      {{JulianTime(2460370, 86399999), "20240229"}}, {{JulianTime(2415079, 43200000), "19000228"}},
      {{JulianTime(2415080, 0), "19000301"}},        {{JulianTime(2440588, 1), "19700101"}},
      {{JulianTime(2415020, 3723004), "18991231"}},  {{"        ", "        "}},
  };
  WriteFile(dir + "/STAMPS.DBF", BuildFam(s));
}

void Empty(const std::string& dir) {
  DbfSpec s;
  s.fields = {{"NAME", 'C', 10, 0}, {"N", 'N', 5, 0}};
  WriteFile(dir + "/EMPTY.DBF", BuildDbf(s));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: xlsxfixtures DIR\n");
    return 2;
  }
  LongTexts(argv[1]);
  Stamps(argv[1]);
  Empty(argv[1]);
  return 0;
}
