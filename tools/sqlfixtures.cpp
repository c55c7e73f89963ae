// sqlfixtures DIR: writes tables of the values that break naive SQL into
// DIR, for loading into the real databases: quotes, backslashes, control
// bytes, CR and LF, non-ASCII text, empty text beside null, the extremes of
// each number type, dates at the ends of their range, field names that
// are SQL keywords or repeat, fields of bytes flagged binary, and texts of
// more CRs than the sqlite3 shell takes joined, and what COPY's text form
// escapes: texts that read as its null or its end marker, backslashes,
// tabs and line ends, memos holding "\." on a line. DIR/cut/CUT.DBF ends
// inside its records, after thousands of them. DIR/fieldless/NOFIELDS.DBF is a table of
// two records and no fields, which PostgreSQL can hold and SQLite cannot.
// DIR/versions/ holds a table of each dBase version's own types at their
// extremes (VFP's I, +, Y, T, @, B, O; dBase IV's F; long memos and
// pictures), for the typed outputs.
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>

#include "tests/support/dbfwriter.h"
#include "tests/support/famwriter.h"
#include "tests/support/pxwriter.h"

namespace {

DbfSpec Awkward() {
  DbfSpec s;
  s.fields = {{"SELECT", 'C', 24, 0}, {"select", 'C', 8, 0}, {"ORDER", 'N', 20, 0}, {"FROM", 'N', 20, 5},
              {"WHERE", 'D', 8, 0},   {"TRUE", 'L', 1, 0},   {"A\"B", 'C', 4, 0}};
  s.records = {
      {{"O'Brien ''x'' \\n\\", "a\rb\r", "-9999999999999999999", "12345678901234.56789", "00010101", "T", "q\"q"}},
      {{"tab\there\x01\x1b\x7f", "\r\n", "99999999999999999999", "-0.00001", "99991231", "F", ""}},
      {{"Gr\x81\xe1" "e \xe9t\xe9", "", "", "", "", "?", ""}},
      {{"", "", "0", ".5", "20000229", "y", "'"}},
      {{"deleted", "x", "1", "1", "19991231", "T", "x"}, true},
  };
  return s;
}

PxTableSpec Extremes() {
  PxTableSpec t;
  t.fields = {PxAlphaField("user", 30), PxShortField("Group"), PxNumberField("Limit"), PxCurrencyField("Limit"),
              PxDateField("Date"), PxLongField("Long")};
  auto row = [&t](PxRecord r) { t.records.push_back(r); };
  row({{PxAlpha("it's \\ \"x\" \r\n\x01"), PxShort(32767), PxNumber(std::numeric_limits<double>::max()),
        PxNumber(-0.01), PxDate(PxDayNumber(1, 1, 1)), PxLong(2147483647)}});
  row({{PxAlpha("\x9a\x84\xe1"), PxShort(-32767), PxNumber(std::numeric_limits<double>::denorm_min()),
        PxNumber(1e15 / 3), PxDate(PxDayNumber(9999, 12, 31)), PxLong(-2147483647)}});
  row({{PxBlank(), PxBlank(), PxNumber(-std::numeric_limits<double>::min()), PxBlank(), PxBlank(), PxBlank()}});
  return t;
}

// Visual FoxPro: C and M flagged binary hold bytes, the flag on a number
// changes nothing; a memo of thousands of CRs and a C field of more CRs
// than are written joined.
void WriteBytes(const std::string& dir) {
  std::string crs;
  for (int i = 0; i < 5000; ++i) crs += "caf\x82\r\n";
  MemoFile fpt = BuildFpt(64, {{1, std::string("\x00\xff\r\n'", 5)}, {1, crs}, {1, "a\rb"}});
  FamSpec s;
  s.version = 0x30;
  s.tableFlags = 0x02;
  s.languageDriver = 0x01;  // cp437
  s.fields = {{"CB", 'C', 3, 0, 0x04}, {"MB", 'M', 4, 0, 0x04}, {"NB", 'N', 3, 0, 0x04}, {"M", 'M', 4},
              {"CRS", 'C', 250}};
  s.records = {
      {{std::string("a\0\x80", 3), Le32(fpt.blocks[0]), " 12", Le32(fpt.blocks[1]), std::string(120, '\r') + "x'y"}},
      {{"   ", Le32(0), "   ", Le32(fpt.blocks[2]), ""}},
  };
  WriteFile(dir + "/BYTES.DBF", BuildFam(s));
  WriteFile(dir + "/BYTES.FPT", fpt.bytes);
}

// Visual FoxPro, no code page declared and UTF-8 text: what COPY's text
// form must escape, beside timestamps, money, longs and stored numbers.
void WriteCopyText(const std::string& dir) {
  MemoFile fpt = BuildFpt(64, {{1, "line\n\\.\nafter"}, {1, "\\.\n"}, {1, "\\\t\r\n\xe2\x98\x83"}});
  FamSpec s;
  s.version = 0x30;
  s.languageDriver = 0;
  s.fields = {{"Text", 'C', 40}, {"Memo", 'M', 4}, {"When", 'T', 8}, {"Money", 'Y', 8},
              {"Count", 'I', 4}, {"Stored", 'N', 10}, {"Yes", 'L', 1}};
  s.records = {
      {{"\\.", Le32(fpt.blocks[0]), JulianTime(2451604, 86399999), Le64(0x7fffffffffffffffull), Le32(0x7fffffff),
        "   1.5E+03", "T"}},
      {{"\\N", Le32(fpt.blocks[1]), JulianTime(1721426, 0), Le64(0x8000000000000001ull), Le32(0x80000001u),
        "       -.5", "F"}},
      {{"a\tb\\tc\\\\d x\ny\rz \xe2\x82\xac Gr\xc3\xbc\xc3\x9f" "e", Le32(fpt.blocks[2]),
        JulianTime(5373484, 1000), Le64(0), Le32(0), "          ", "?"}},
  };
  WriteFile(dir + "/COPYTEXT.DBF", BuildFam(s));
  WriteFile(dir + "/COPYTEXT.FPT", fpt.bytes);
}

// Visual FoxPro's binary types at their ends, a long memo and a picture.
void WriteVfp(const std::string& dir) {
  std::string longMemo;
  for (int i = 0; i < 3000; ++i) longMemo += "line " + std::to_string(i) + "\r\n";
  MemoFile fpt = BuildFpt(64, {{1, longMemo}, {0, std::string("\x89PNG\r\n\x1a\n\x00\x01", 10)}, {1, ""}});
  FamSpec s;
  s.version = 0x30;
  s.languageDriver = 0x03;  // cp1252
  s.fields = {{"I", 'I', 4}, {"AUTO", '+', 4}, {"Y", 'Y', 8}, {"T", 'T', 8}, {"AT", '@', 8}, {"B", 'B', 8},
              {"O", 'O', 8}, {"D", 'D', 8}, {"L", 'L', 1}, {"M", 'M', 4}, {"G", 'G', 4}, {"C", 'C', 5}};
  auto y = [](std::int64_t v) { return Le64(static_cast<std::uint64_t>(v)); };
  s.records = {
      {{Le32(static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::min() + 1)), Le32(1),
        y(std::numeric_limits<std::int64_t>::max()), JulianTime(1721426, 0), JulianTime(2440588, 1),
        LeDouble(std::numeric_limits<double>::max()), LeDouble(-0.0), "00010101", "T", Le32(fpt.blocks[0]),
        Le32(fpt.blocks[1]), "caf\xe9"}},
      {{Le32(2147483647), Le32(2147483647), y(std::numeric_limits<std::int64_t>::min()),
        JulianTime(5373484, 86399999), JulianTime(2460370, 43200123), LeDouble(5e-324), LeDouble(0.1), "99991231",
        "F", Le32(fpt.blocks[2]), Le32(0), "     "}},
      {{Le32(0), Le32(0), y(-1), "        ", "        ", LeDouble(-1e21), LeDouble(1e15 / 3), "        ", " ",
        Le32(0), Le32(0), "x    "}},
  };
  WriteFile(dir + "/VFP.DBF", BuildFam(s));
  WriteFile(dir + "/VFP.FPT", fpt.bytes);
}

// dBase IV: F with an exponent, N of more digits than a double holds,
// a dBase IV memo longer than a block.
void WriteDbase4(const std::string& dir) {
  MemoFile dbt = BuildDbt4(512, {std::string(2000, 'm') + "\xe9"});
  FamSpec s;
  s.version = 0x8b;
  s.languageDriver = 0x57;
  s.fields = {{"F", 'F', 12, 3}, {"N", 'N', 20, 0}, {"SMALL", 'N', 5, 0}, {"DEC", 'N', 8, 2}, {"M", 'M', 10}};
  s.records = {
      {{"  -1.500e+03", "  123456789012345678", "99999", "-9999.99", MemoDigits(dbt.blocks[0])}},
      {{"       0.001", "-9999999999999999999", "    0", "    0.01", "          "}},
      {{"            ", "                    ", "  1.5", "      .5", "          "}},
  };
  WriteFile(dir + "/DBASE4.DBF", BuildFam(s));
  WriteFile(dir + "/DBASE4.DBT", dbt.bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sqlfixtures DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  WriteFile(dir + "/AWKWARD.DBF", BuildDbf(Awkward()));
  WritePxTable(dir + "/EXTREMES.DB", Extremes());
  WriteBytes(dir);
  WriteCopyText(dir);
  std::filesystem::create_directories(dir + "/cut");
  DbfSpec cut;
  cut.fields = {{"N", 'N', 8, 0}};
  for (int i = 0; i < 50000; ++i) cut.records.push_back({{std::to_string(i)}});
  cut.truncateAt = 32 + 32 + 1 + 9 * 40000;  // header, one field, its end mark; 40,000 records
  WriteFile(dir + "/cut/CUT.DBF", BuildDbf(cut));
  std::filesystem::create_directories(dir + "/versions");
  WriteVfp(dir + "/versions");
  WriteDbase4(dir + "/versions");
  std::filesystem::create_directories(dir + "/fieldless");
  DbfSpec none;
  none.records = {{{}}, {{}}};
  WriteFile(dir + "/fieldless/NOFIELDS.DBF", BuildDbf(none));
  return 0;
}
