// tablecat -f xlsx: the rules of sheet names, day numbers, exact numbers
// and a cell's length; then whole workbooks read back from their zip
// container: what each stored type becomes in a cell, the bold frozen
// header, the sheet's name, a text cut at the cell's limit, outputs
// through pipes and devices, refusals and a table that fails among others.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tablecat/xlsxcells.h"
#include "tests/support/dbfwriter.h"
#include "tests/support/famwriter.h"
#include "tests/support/pxwriter.h"
#include "tests/support/testdir.h"
#ifdef TABLECAT_XLSX
#include "tests/tablecat/workbook.h"
#endif

namespace {

FullRun Tablecat(const std::vector<std::string>& args) { return RunFull(TABLECAT_PATH, args); }

}  // namespace

// A name holds at most 31 UTF-16 units, and a part's suffix takes its room from the name: 26
// letters and the 5 characters of " (12)" make 31. Part 1 gets no suffix. Characters a sheet name
// cannot hold, and apostrophes at its ends, become underscores.
TEST(XlsxCells, SheetNames) {
  static const struct {
    const char* table;
    unsigned part;
    const char* name;
  } cases[] = {
      {"CUSTOMER", 1, "CUSTOMER"},
      {"CUSTOMER", 2, "CUSTOMER (2)"},
      {"a[b]c:d*e?f/g\\h", 1, "a_b_c_d_e_f_g_h"},
      {"'quoted'", 1, "_quoted_"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 12, "ABCDEFGHIJKLMNOPQRSTUVWXYZ (12)"},
      // 30 letters then a two-byte one: it would be the 31st character, and fits.
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\xc3\xa9xyz", 1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\xc3\xa9"},
      // A character beyond the first plane counts twice, and is not split.
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\xf0\x9f\x98\x80", 1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"},
      {"", 1, "table"},
  };
  for (const auto& c : cases) EXPECT_EQ(SheetName(c.table, c.part), c.name) << c.table << " " << c.part;
}

// Only an underscore that opens a full escape, "_x", four hex digits of either case and "_", is
// itself written as _x005F_, 5F being the underscore's code. Three digits, a G among them or a
// missing last underscore leave the text as it was.
TEST(XlsxCells, TextsThatLookLikeEscapesKeepTheirUnderscore) {
  static const struct {
    const char* text;
    const char* kept;
  } cases[] = {
      {"_x0041_", "_x005F_x0041_"}, {"a_x00fF_b_x1234_", "a_x005F_x00fF_b_x005F_x1234_"},
      {"_x004_", "_x004_"},        {"_x004G_", "_x004G_"}, {"snake_case_x", "snake_case_x"}, {"_x0041", "_x0041"},
  };
  for (const auto& c : cases) {
    // KeepUnderscores edits its argument in place, so it gets a copy.
    std::string text = c.text;
    KeepUnderscores(&text);
    EXPECT_EQ(text, c.kept) << c.text;
  }
}

// Spreadsheets count a 29 February 1900 that the calendar lacks, as day 60. Day numbers therefore
// agree with real dates from 1 March 1900, day 61, and SheetDay gives -1 for anything earlier.
TEST(XlsxCells, DayNumbers) {
  static const struct {
    int y, m, d;
    std::int64_t day;
  } cases[] = {
      {1900, 3, 1, 61},   {1900, 2, 28, -1},   {1899, 12, 31, -1},  {1, 1, 1, -1},
      {1970, 1, 1, 25569}, {2023, 3, 15, 45000}, {2024, 2, 29, 45351}, {9999, 12, 31, 2958465},
  };
  for (const auto& c : cases) EXPECT_EQ(SheetDay(c.y, c.m, c.d), c.day) << c.y << "-" << c.m << "-" << c.d;
}

// Sign, point, exponent, leading zeros and trailing zeros do not count: "-0.00120" leaves 12, two
// digits, and a 1 with twenty zeros has one. Zero itself has none. The count matters because a
// spreadsheet keeps 15 digits of a number; the tests below expect longer ones as text.
TEST(XlsxCells, SignificantDigits) {
  static const struct {
    const char* number;
    int digits;
  } cases[] = {
      {"0", 0},        {"-0.00120", 2}, {"1.5E+03", 2}, {"100000000000000000000", 1},
      {"123456789012345", 15}, {"1234567890123456", 16}, {"-9223372036854776000", 16}, {"0.1e-300", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(SignificantDigits(c.number), c.digits) << c.number;
}

// The result is a length in bytes, while the limit of 32,767 is in UTF-16 units, so the two agree
// for ASCII alone.
TEST(XlsxCells, CellTextFit) {
  EXPECT_EQ(CellTextFit(std::string(32767, 'x')), 32767u);
  EXPECT_EQ(CellTextFit(std::string(40000, 'x')), 32767u);
  // Two-byte characters: 32,767 of them fit, in twice the bytes.
  std::string accents;
  for (int i = 0; i < 20000; ++i) accents += "\xc3\xa9";
  EXPECT_EQ(CellTextFit(accents), 40000u);
  // Now 40,000 characters in 80,000 bytes: the cut comes after 32,767 of them, at byte 65,534,
  // between two characters.
  for (int i = 0; i < 20000; ++i) accents += "\xc3\xa9";
  EXPECT_EQ(CellTextFit(accents), 2u * 32767);
  // Four-byte characters count two each: 16,383 of them fit.
  std::string faces;
  for (int i = 0; i < 20000; ++i) faces += "\xf0\x9f\x98\x80";
  // 16,383 pairs use 32,766 units. The one unit left cannot take half a character, so it stays
  // unused.
  EXPECT_EQ(CellTextFit(faces), 4u * 16383);
}

#ifndef TABLECAT_XLSX

// No T.DBF is written here: the format itself has to be refused, with status 2, whatever the
// table.
TEST(TablecatXlsx, NotInThisBuild) {
  TestDir dir;
  FullRun r = Tablecat({"-f", "xlsx", "-o", "T.xlsx", "T.DBF"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("built without libxlsxwriter"), std::string::npos) << r.err;
}

#else

namespace {

// A cell as a test compares it: its kind ('s' text, 'n' number, 'b'
// logical, '-' no cell), its text as the XML holds it, and the number
// format of a number that has one.
struct Cell {
  // The default stands for a cell that is absent from the sheet, which is what the tests expect
  // for blank values.
  char kind = '-';
  std::string text;
  std::string format;
};

// The text after the first `open` at or past `from`, up to the next `close`. A missing marker and
// an empty text both give "", so callers that must tell them apart need another check.
std::string Between(const std::string& s, const std::string& open, const std::string& close, std::size_t from = 0) {
  std::size_t a = s.find(open, from);
  if (a == std::string::npos) return "";
  a += open.size();
  std::size_t b = s.find(close, a);
  return b == std::string::npos ? "" : s.substr(a, b - a);
}

// The number format of cell style `xf` in styles.xml.
std::string FormatOf(const std::string& styles, int xf) {
  // Styles are counted within cellXfs alone, since styles.xml has other lists with <xf> elements.
  // The opening tag is matched without its end because attributes follow the name.
  std::string xfs = Between(styles, "<cellXfs", "</cellXfs>");
  std::size_t at = 0;
  for (int i = 0; i <= xf; ++i) {
    at = xfs.find("<xf ", at);
    if (at == std::string::npos) return "?";
    // Stepping one character on makes the next search find the following element. For xf 1, the
    // first pass finds element 0 and steps past its start; the second finds element 1 and leaves
    // `at` there.
    if (i < xf) ++at;
  }
  std::string id = Between(xfs, "numFmtId=\"", "\"", at);
  // An id without a formatCode entry of its own, as the built-in formats have none, gives "", so a
  // plain number compares as having no format.
  return Between(styles, "numFmtId=\"" + id + "\" formatCode=\"", "\"");
}

// Finds the cell by its reference in the sheet's XML. A missing sheet gives kind '?' with its
// name, so that it cannot pass for the '-' of a missing cell.
Cell CellAt(const std::map<std::string, std::string>& book, const std::string& sheet, const std::string& ref) {
  Cell cell;
  auto it = book.find(sheet);
  if (it == book.end()) return {'?', "no " + sheet, ""};
  const std::string& xml = it->second;
  // The closing quote belongs to the search: without it "A1" would also match A10.
  std::size_t at = xml.find("<c r=\"" + ref + "\"");
  if (at == std::string::npos) return cell;
  std::size_t end = xml.find("</c>", at);
  std::string c = xml.substr(at, end - at);
  std::string head = c.substr(0, c.find('>'));
  // Text is looked for in the cell itself, as an inline string. It is returned as the XML has it,
  // so an ampersand compares as "&amp;".
  if (head.find("t=\"inlineStr\"") != std::string::npos) {
    // A text whose outer spaces matter is stored in a <t> with the xml:space attribute, which the
    // plain "<t>" does not match; hence the second try.
    return {'s', Between(c, "<t>", "</t>").empty() ? Between(c, "<t xml:space=\"preserve\">", "</t>") : Between(c, "<t>", "</t>"), ""};
  }
  cell.kind = head.find("t=\"b\"") != std::string::npos ? 'b' : 'n';
  cell.text = Between(c, "<v>", "</v>");
  std::string style = Between(head, "s=\"", "\"");
  // The cell's s attribute is an index into cellXfs, not a format id, so FormatOf has to take it
  // through that list.
  if (!style.empty()) cell.format = FormatOf(book.at("xl/styles.xml"), std::stoi(style));
  return cell;
}

std::map<std::string, std::string> Book(const std::string& file) { return ZipMembers(ReadFile(file)); }

const char kSheet1[] = "xl/worksheets/sheet1.xml";

// The workbook of a one-field, one-record table `file`, and its A2.
Cell OnlyCell(const std::string& file, std::string* err = nullptr) {
  // Callers run this in a loop with the same output name. Removing the last workbook keeps a
  // failed run from being judged by the cell of the case before.
  std::filesystem::remove("out.xlsx");
  FullRun r = Tablecat({"-f", "xlsx", "-o", "out.xlsx", file});
  // EXPECT, not ASSERT: googletest's ASSERT macros return without a value, which a function
  // returning a Cell cannot do.
  EXPECT_EQ(r.status, 0) << r.err;
  if (err != nullptr) *err = r.err;
  return CellAt(Book("out.xlsx"), kSheet1, "A2");
}

void ExpectCell(const Cell& got, const Cell& want, const std::string& what) {
  EXPECT_EQ(got.kind, want.kind) << what;
  EXPECT_EQ(got.text, want.text) << what;
  EXPECT_EQ(got.format, want.format) << what;
}

}  // namespace

// The stored bytes decide the cell: a C field stays text even when it looks like a number or a
// formula, an N or F field becomes a number up to 15 digits and text beyond, and blanks leave no
// cell. Numbers lose their padding and trailing zeros, so "     12.50" becomes 12.5.
TEST(TablecatXlsx, DbaseValuesInCells) {
  static const struct {
    const char* what;
    DbfField field;
    const char* stored;
    Cell cell;
  } cases[] = {
      {"text", {"T", 'C', 8, 0}, "ab & c", {'s', "ab &amp; c", ""}},
      {"code keeps its zeros", {"T", 'C', 8, 0}, "00123", {'s', "00123", ""}},
      {"a formula stays text", {"T", 'C', 8, 0}, "=1+2", {'s', "=1+2", ""}},
      {"a number in text stays text", {"T", 'C', 8, 0}, "12", {'s', "12", ""}},
      // A spreadsheet reads "_xHHHH_" as character HHHH; the text itself is kept.
      {"a text like an escape", {"T", 'C', 10, 0}, "_x0041_", {'s', "_x005F_x0041_", ""}},
      {"a control character", {"T", 'C', 10, 0}, "a\rb", {'s', "a_x000D_b", ""}},
      {"number", {"N", 'N', 10, 2}, "     12.50", {'n', "12.5", ""}},
      {"number of 15 digits", {"N", 'N', 20, 0}, "     123456789012345", {'n', "123456789012345", ""}},
      {"number of 17 digits as its text", {"N", 'N', 20, 0}, "   12345678901234567", {'s', "12345678901234567", ""}},
      {"float with exponent", {"F", 'F', 12, 4}, "  -3.1416e2 ", {'n', "-314.16", ""}},
      {"blank number", {"N", 'N', 6, 0}, "      ", {'-', "", ""}},
      {"date", {"D", 'D', 8, 0}, "20230315", {'n', "45000", "yyyy-mm-dd"}},
      {"first date with a day number", {"D", 'D', 8, 0}, "19000301", {'n', "61", "yyyy-mm-dd"}},
      {"earlier date as ISO text", {"D", 'D', 8, 0}, "18991231", {'s', "1899-12-31", ""}},
      {"logical true", {"L", 'L', 1, 0}, "Y", {'b', "1", ""}},
      {"logical false", {"L", 'L', 1, 0}, "f", {'b', "0", ""}},
      {"logical unknown", {"L", 'L', 1, 0}, "?", {'-', "", ""}},
  };
  TestDir dir;
  for (const auto& c : cases) {
    DbfSpec s;
    s.fields = {c.field};
    s.records = {{{c.stored}}};
    // Each case overwrites the same table, so the name tells nothing; c.what identifies a failure.
    WriteFile("T.DBF", BuildDbf(s));
    ExpectCell(OnlyCell("T.DBF"), c.cell, c.what);
  }
}

TEST(TablecatXlsx, FamilyAndDbValuesInCells) {
  static const struct {
    const char* what;
    char type;
    int width;
    std::uint8_t flags;
    // A std::string, not a C string, because these binary values contain zero bytes, which would
    // end a C string early.
    std::string stored;
    Cell cell;
  } cases[] = {
      {"I", 'I', 4, 0, Le32(static_cast<std::uint32_t>(-7)), {'n', "-7", ""}},
      {"B", 'B', 8, 0, LeDouble(0.1), {'n', "0.1", ""}},
      {"B of 17 digits as its text", 'B', 8, 0, LeDouble(0.1 + 0.2), {'s', "0.30000000000000004", ""}},
      {"Y", 'Y', 8, 0, Le64(1234500), {'n', "123.45", ""}},
      {"Y of 19 digits as its text", 'Y', 8, 0, Le64(static_cast<std::uint64_t>(INT64_MAX)),
       {'s', "922337203685477.5807", ""}},
      {"T", 'T', 8, 0, JulianTime(2460019, 43200000), {'n', "45000.5", "yyyy-mm-dd hh:mm:ss"}},
      {"binary as base64", 'C', 3, 0x04, std::string("\x00\xff\x10", 3), {'s', "AP8Q", ""}},
  };
  TestDir dir;
  for (const auto& c : cases) {
    FamSpec s;
    s.version = 0x30;
    s.fields = {{"F", c.type, c.width, 0, c.flags}};
    s.records = {{{c.stored}}};
    WriteFile("T.DBF", BuildFam(s));
    ExpectCell(OnlyCell("T.DBF"), c.cell, c.what);
  }
  PxTableSpec t;
  t.fields = {PxAlphaField("A", 6), PxLongField("L"), PxNumberField("N"), PxDateField("D")};
  // The fields fill columns A to D in order, so the record under the header is read back as A2 to
  // D2.
  t.records = {{{PxAlpha("007"), PxLong(-40), PxNumber(2.5), PxDate(PxDayNumber(2023, 3, 15))}}};
  WritePxTable("P.DB", t);
  FullRun r = Tablecat({"-f", "xlsx", "-o", "p.xlsx", "P.DB"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto book = Book("p.xlsx");
  ExpectCell(CellAt(book, kSheet1, "A2"), {'s', "007", ""}, ".DB alpha");
  ExpectCell(CellAt(book, kSheet1, "B2"), {'n', "-40", ""}, ".DB long");
  ExpectCell(CellAt(book, kSheet1, "C2"), {'n', "2.5", ""}, ".DB number");
  ExpectCell(CellAt(book, kSheet1, "D2"), {'n', "45000", "yyyy-mm-dd"}, ".DB date");
}

// The header bold and frozen above the rows, the sheet named after the
// table with what a sheet name cannot hold replaced and cut, and columns
// as wide as their first values.
TEST(TablecatXlsx, HeaderSheetNameAndWidths) {
  TestDir dir;
  DbfSpec s;
  s.fields = {{"CODE", 'C', 40, 0}, {"N", 'N', 4, 0}};
  s.records = {{{std::string(30, 'w'), "1"}}};
  // The brackets and the asterisk become underscores and the cut falls after 31 characters, here
  // just behind "regions ", so the sheet's name ends in a space. The workbook's file keeps the
  // table's full name.
  const std::string table = "Sales [2023] Q1*Q2 all regions of the world";
  WriteFile(table + ".DBF", BuildDbf(s));
  FullRun r = Tablecat({"-f", "xlsx", "-d", "out", table + ".DBF"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto book = Book("out/" + table + ".xlsx");
  EXPECT_NE(book["xl/workbook.xml"].find("<sheet name=\"Sales _2023_ Q1_Q2 all regions \" sheetId=\"1\""),
            std::string::npos)
      << book["xl/workbook.xml"];
  const std::string& sheet = book[kSheet1];
  EXPECT_NE(sheet.find("<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"),
            std::string::npos)
      << sheet;
  Cell header = CellAt(book, kSheet1, "A1");
  EXPECT_EQ(header.kind, 's');
  EXPECT_EQ(header.text, "CODE");
  // The header's style is the one font that is bold.
  std::string style = Between(sheet, "<c r=\"A1\" s=\"", "\"");
  ASSERT_FALSE(style.empty()) << sheet;
  std::string fonts = Between(book["xl/styles.xml"], "<fonts", "</fonts>");
  EXPECT_NE(fonts.find("<b/>"), std::string::npos) << fonts;
  // CODE is declared 40 wide, but its value has 30 characters and the width starts at 31, so the
  // value and not the declaration sets it. The match stops at the point, leaving the fraction
  // open.
  EXPECT_NE(sheet.find("<col min=\"1\" max=\"1\" width=\"31."), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<col min=\"2\" max=\"2\" width=\"3."), std::string::npos) << sheet;
}

TEST(TablecatXlsx, ATextLongerThanACellIsCutAndCounted) {
  TestDir dir;
  MemoFile dbt = BuildDbt3({std::string(40000, 'm'), "short"});
  FamSpec s;
  s.version = 0x83;
  s.fields = {{"M", 'M', 10}};
  // The M field holds the number of the memo's first block as digits, so the DBT has to be built
  // before the records that point into it.
  s.records = {{{MemoDigits(dbt.blocks[0])}}, {{MemoDigits(dbt.blocks[1])}}};
  WriteFile("T.DBF", BuildFam(s));
  WriteFile("T.DBT", dbt.bytes);
  std::string err;
  Cell cut = OnlyCell("T.DBF", &err);
  EXPECT_EQ(cut.kind, 's');
  EXPECT_EQ(cut.text, std::string(32767, 'm'));
  // The second record is read from the workbook that OnlyCell left behind; it shows that a cut
  // does not disturb the rows after it.
  EXPECT_EQ(CellAt(Book("out.xlsx"), kSheet1, "A3").text, "short");
  // The whole of standard error is compared: one text is counted, not two, and nothing else is
  // reported. OnlyCell has already expected status 0, so a cut is a notice and not a failure.
  EXPECT_EQ(err, "tablecat: T.DBF: 1 text of field M is longer than a cell holds (32,767 characters): cut there\n");
}

// Standard output that is a pipe or a file, a device written through, and
// -o FILE:
// the same workbook, and no scratch file left in TMPDIR.
TEST(TablecatXlsx, ThroughPipesAndDevices) {
  TestDir dir;
  std::filesystem::create_directory("tmp");
  // The programs started below inherit TMPDIR, so their scratch files would show up in this
  // directory, which must be empty at the end.
  setenv("TMPDIR", dir.File("tmp").c_str(), 1);
  DbfSpec s;
  s.fields = {{"NAME", 'C', 10, 0}, {"N", 'N', 6, 2}};
  for (int i = 0; i < 500; ++i) s.records.push_back({{"row" + std::to_string(i), std::to_string(i % 97) + ".25"}});
  WriteFile("T.DBF", BuildDbf(s));
  FullRun file = Tablecat({"-f", "xlsx", "-o", "t.xlsx", "T.DBF"});
  FullRun redirected = Tablecat({"-f", "xlsx", "T.DBF"});
  // A pipe takes the workbook once it is whole, from a scratch file.
  FullRun pipe = RunFull("/bin/sh", {"-c", std::string(TABLECAT_PATH) + " -f xlsx T.DBF | cat"});
  FullRun device = Tablecat({"-f", "xlsx", "-o", "/dev/null", "T.DBF"});
  // Unset before the first ASSERT, which would leave the test at once and pass the setting on to
  // later ones.
  unsetenv("TMPDIR");
  ASSERT_EQ(file.status, 0) << file.err;
  ASSERT_EQ(redirected.status, 0) << redirected.err;
  ASSERT_EQ(pipe.status, 0) << pipe.err;
  EXPECT_EQ(device.status, 0) << device.err;
  EXPECT_TRUE(file.out.empty());
  auto fromFile = Book("t.xlsx");
  auto fromPipe = ZipMembers(pipe.out);
  // Without this, two unreadable workbooks would compare as equal, both giving an empty sheet.
  ASSERT_FALSE(fromFile[kSheet1].empty());
  EXPECT_EQ(fromPipe[kSheet1], fromFile[kSheet1]);
  EXPECT_EQ(ZipMembers(redirected.out)[kSheet1], fromFile[kSheet1]);
  // Record i stands in row i + 2, below the header, so row 501 is record 499; 499 % 97 is 14,
  // hence 14.25.
  ExpectCell(CellAt(fromPipe, kSheet1, "B501"), {'n', "14.25", ""}, "last row");
  EXPECT_TRUE(std::filesystem::is_empty("tmp"));
}

// Each refusal gives status 2 and leaves standard output empty. The directory "." stands for both
// tables in it, so it fails like a list of two, with the clashing tables named.
TEST(TablecatXlsx, UsageErrors) {
  TestDir dir;
  WriteFile("A.DBF", BuildDbf(DbfSpec{{{"A", 'C', 2, 0}}, {{{"a"}}}}));
  WriteFile("B.DBF", BuildDbf(DbfSpec{{{"B", 'C', 2, 0}}, {{{"b"}}}}));
  static const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"-f", "xlsx", "A.DBF", "B.DBF"}, "-f xlsx writes one workbook a table: for several tables, use -d DIR"},
      {{"-f", "xlsx", "."}, "-f xlsx writes one file a table; ./A.DBF and ./B.DBF cannot share standard output"},
      {{"-f", "xlsx", "-e", "raw", "-o", "a.xlsx", "A.DBF"}, "-e raw does not go with -f xlsx"},
      {{"-f", "xlsx", "--no-header", "-o", "a.xlsx", "A.DBF"}, "--no-header and --crlf are for csv and tsv"},
  };
  for (const auto& c : cases) {
    FullRun r = Tablecat(c.args);
    EXPECT_EQ(r.status, 2) << c.error;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
  // Two of the cases name a.xlsx as their output, so its absence shows that the options are
  // refused without leaving a file.
  EXPECT_FALSE(std::filesystem::exists("a.xlsx"));
}

// A table without fields, and one whose file ends inside its records
// among tables that convert: the failed ones leave no workbook, no
// temporary file and no scratch file; standard output gets nothing.
TEST(TablecatXlsx, FailedTablesLeaveNothing) {
  TestDir dir;
  std::filesystem::create_directory("tmp");
  WriteFile("NONE.DBF", BuildDbf(DbfSpec{{}, {{{}}, {{}}}}));
  DbfSpec cut;
  cut.fields = {{"N", 'N', 8, 0}};
  for (int i = 0; i < 5000; ++i) cut.records.push_back({{std::to_string(i)}});
  // A record takes 9 bytes, the deletion mark and 8 digits, so the file stops at byte 36,065 with
  // 1,000 of its 5,000 records missing. The failure thus comes after thousands of readable rows,
  // not at the start.
  cut.truncateAt = 32 + 32 + 1 + 9 * 4000;  // header, one field, its end mark; 4,000 records
  WriteFile("CUT.DBF", BuildDbf(cut));
  WriteFile("A.DBF", BuildDbf(DbfSpec{{{"A", 'C', 2, 0}}, {{{"a"}}}}));
  setenv("TMPDIR", dir.File("tmp").c_str(), 1);
  FullRun none = Tablecat({"-f", "xlsx", "NONE.DBF"});
  FullRun stopped = Tablecat({"-f", "xlsx", "CUT.DBF"});
  // The good table comes last, so it is converted only if the run goes on after both failures; the
  // exit status still has to report them.
  FullRun several = Tablecat({"-q", "-f", "xlsx", "-d", "out", "NONE.DBF", "CUT.DBF", "A.DBF"});
  unsetenv("TMPDIR");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "tablecat: NONE.DBF: a table without fields cannot be stored in xlsx\n");
  EXPECT_TRUE(none.out.empty());
  EXPECT_EQ(stopped.status, 1);
  EXPECT_NE(stopped.err.find("tablecat: CUT.DBF: the file ends inside record"), std::string::npos) << stopped.err;
  EXPECT_TRUE(stopped.out.empty());
  EXPECT_EQ(several.status, 1);
  std::vector<std::string> outputs;
  for (auto& e : std::filesystem::directory_iterator("out")) outputs.push_back(e.path().filename().string());
  // Comparing the full listing also catches temporary files under other names. With one name
  // expected, the iterator's unspecified order does not matter.
  EXPECT_EQ(outputs, std::vector<std::string>{"A.xlsx"});
  EXPECT_EQ(CellAt(Book("out/A.xlsx"), kSheet1, "A2").text, "a");
  EXPECT_TRUE(std::filesystem::is_empty("tmp"));
}

#endif
