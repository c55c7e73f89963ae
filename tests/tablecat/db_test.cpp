// tablecat on .DB tables: the value table, a table that has never had a
// block, keyed tables with and without their primary index, read-only
// files, and -f dos against paratext on every table paratext's tests write.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/dbfwriter.h"
#include "tests/support/pxsamples.h"
#include "tests/support/pxwriter.h"
#include "tests/support/testdir.h"

namespace fs = std::filesystem;

namespace {

// Runs the program and hands back its status, stdout and stderr together. File arguments in these
// tests are mostly relative, so the result depends on the current directory, and each caller sets
// up its TestDir first.
FullRun Tablecat(const std::vector<std::string>& args) { return RunFull(TABLECAT_PATH, args); }

// Builds a table with the single field `f` and one record for each entry of `values`, in that
// order. An empty `values` gives a table with no records.
PxTableSpec OneField(const PxField& f, const std::vector<PxValue>& values) {
  PxTableSpec t;
  t.fields = {f};
  for (const PxValue& v : values) t.records.push_back({{v}, {}});
  return t;
}

}  // namespace

// Each case writes one record with one field named F, then exports it as CSV and as JSON lines.
// The pair matters because CSV writes a blank alpha and a blank number alike as nothing, while
// JSON keeps them apart as "" and null.
TEST(TablecatDb, ValueTableOfDbFields) {
  static const struct {
    const char* what;
    // Index into the `fields` array built inside the loop, so the two must keep the same order.
    // The value need not be of the field's own kind: the date cases put PxLong(-5) and PxLong(0)
    // into field 5 to store day numbers that are no date.
    int field;  // 0 alpha, 1 short, 2 long, 3 currency, 4 number, 5 date, 6 type 9
    PxValue value;
    // The bare value, without the header or line end that the loop adds. Numbers use the shortest
    // digits that give the same double back, padded with zeros: 2^63 is 9223372036854775808
    // exactly but prints as 9223372036854776000, while 2^53 needs all its 16 digits and prints as
    // 9007199254740992.
    const char* csv;
    const char* json;
    // Start of the expected message after "tablecat: T.DB: ". An empty string means that stderr
    // must stay empty, so a case with no warning also catches an unexpected one.
    const char* warning;
  } cases[] = {
      {"alpha keeps its trailing blanks", 0, PxAlpha("ab  "), "\"ab  \"", "\"ab  \"", ""},
      {"alpha blank is an empty string", 0, PxBlank(), "", "\"\"", ""},
      {"alpha cp437", 0, PxAlpha("Caf\x82"), "Caf\xC3\xA9", "\"Caf\xC3\xA9\"",
       "no code page declared and the text is not UTF-8: read as cp437"},
      {"short", 1, PxShort(-7), "-7", "-7", ""},
      {"short blank", 1, PxBlank(), "", "null", ""},
      {"long", 2, PxLong(100000), "100000", "100000", ""},
      {"long largest", 2, PxLong(2147483647), "2147483647", "2147483647", ""},
      {"long least", 2, PxLong(-2147483647), "-2147483647", "-2147483647", ""},
      {"long blank", 2, PxBlank(), "", "null", ""},
      {"currency", 3, PxNumber(1250.5), "1250.5", "1250.5", ""},
      {"number shortest", 4, PxNumber(0.1), "0.1", "0.1", ""},
      {"number 1e40", 4, PxNumber(1e40), "1e+40", "1e+40", ""},
      {"number whole", 4, PxNumber(100000), "100000", "100000", ""},
      {"number below 1e21 positional", 4, PxNumber(1e20), "100000000000000000000", "100000000000000000000", ""},
      {"number 1e21 with exponent", 4, PxNumber(1e21), "1e+21", "1e+21", ""},
      {"number from 2^53 on: shortest digits, then zeros", 4, PxNumber(-6.39190793415733e+20),
       "-639190793415733000000", "-639190793415733000000", ""},
      {"number 2^63", 4, PxNumber(0x1p63), "9223372036854776000", "9223372036854776000", ""},
      {"number 2^53 needs every digit", 4, PxNumber(0x1p53), "9007199254740992", "9007199254740992", ""},
      {"number small positional", 4, PxNumber(-1.5e-7), "-0.00000015", "-0.00000015", ""},
      {"number smaller with exponent", 4, PxNumber(5e-8), "5e-08", "5e-08", ""},
      {"number not a number", 4, PxNumber(std::numeric_limits<double>::quiet_NaN()), "", "null",
       "1 value of field F is not a number"},
      {"number blank", 4, PxBlank(), "", "null", ""},
      {"number infinite", 4, PxNumber(std::numeric_limits<double>::infinity()), "", "null",
       "1 value of field F is not a number"},
      {"date", 5, PxDate(PxDayNumber(1993, 4, 5)), "1993-04-05", "\"1993-04-05\"", ""},
      {"date blank", 5, PxBlank(), "", "null", ""},
      {"date after 9999", 5, PxDate(3652060), "", "null", "1 value of field F is not a date"},
      {"date before the first day", 5, PxLong(-5), "", "null", "1 value of field F is not a date"},
      {"date day number 0", 5, PxLong(0), "", "null", "1 value of field F is not a date"},
      {"date 9999-12-31", 5, PxDate(PxDayNumber(9999, 12, 31)), "9999-12-31", "\"9999-12-31\"", ""},
      {"type the engine does not read", 6, PxRaw("\x01"), "", "null", "field F has type L"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestDir dir;
    // One field per index, all named F so that a single header and a single JSON key fit every
    // case. The last has no helper and is spelled out as type 9, one byte wide, which matches the
    // one raw byte its case stores.
    PxField fields[] = {PxAlphaField("F", 8), PxShortField("F"), PxLongField("F"), PxCurrencyField("F"),
                        PxNumberField("F"), PxDateField("F"), {9, 1, "F"}};
    WritePxTable("T.DB", OneField(fields[c.field], {c.value}));
    FullRun csv = Tablecat({"T.DB"});
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out, std::string("F\n") + c.csv + "\n");
    EXPECT_EQ(Tablecat({"-f", "jsonl", "T.DB"}).out, std::string("{\"F\":") + c.json + "}\n");
    // Stderr is checked for the CSV run alone. For a warning, rfind at position 0 tests a prefix,
    // so the wording after the named part may change without failing the case.
    if (*c.warning == '\0') {
      EXPECT_EQ(csv.err, "");
    } else {
      EXPECT_EQ(csv.err.rfind("tablecat: T.DB: " + std::string(c.warning), 0), 0u) << csv.err;
    }
  }
}

// A long is a whole number, told from a number of the same type text:
// a type of its own in --schema, INTEGER in SQL, its blank NULL.
TEST(TablecatDb, LongFieldsAreIntegers) {
  TestDir dir;
  PxTableSpec t;
  t.fields = {PxLongField("Id"), PxNumberField("Amount")};
  // The second record is blank in both fields, so one table covers the extreme value and NULL for
  // the integer and the floating-point column alike.
  t.records = {{{PxLong(-2147483647), PxNumber(2.5)}, {}}, {{PxBlank(), PxBlank()}, {}}};
  WritePxTable("T.DB", t);
  FullRun schema = Tablecat({"--schema", "T.DB"});
  EXPECT_EQ(schema.status, 0) << schema.err;
  EXPECT_NE(schema.out.find("\"fields\":[{\"name\":\"Id\",\"type\":\"I\",\"width\":null,\"decimals\":null,"
                            "\"key\":false},{\"name\":\"Amount\",\"type\":\"N\","),
            std::string::npos)
      << schema.out;
  // The last row ends in a semicolon and COMMIT follows at once, so this also pins that both
  // records go into a single INSERT.
  const std::string rows = "INSERT INTO \"T\" VALUES\n(-2147483647,2.5),\n(NULL,NULL);\nCOMMIT;\n";
  for (const char* dialect : {"postgres", "sqlite"}) {
    SCOPED_TRACE(dialect);
    std::vector<std::string> args = {"-f", "sql", "--dialect", dialect, "T.DB"};
    // These switches go in front of the other arguments for postgres and are not given for sqlite;
    // with them both dialects are held to the same CREATE TABLE and INSERT text.
    if (dialect == std::string("postgres")) args.insert(args.begin(), {"--inserts", "--keep-case"});
    FullRun sql = Tablecat(args);
    EXPECT_EQ(sql.status, 0) << sql.err;
    // Searches instead of comparing the whole output, so whatever precedes CREATE TABLE is left
    // open, but the rows must follow it directly.
    EXPECT_NE(sql.out.find("CREATE TABLE \"T\" (\"Id\" INTEGER, \"Amount\" DOUBLE PRECISION);\n" + rows),
              std::string::npos)
        << sql.out;
  }
  EXPECT_EQ(Tablecat({"-f", "jsonl", "T.DB"}).out, "{\"Id\":-2147483647,\"Amount\":2.5}\n{\"Id\":null,\"Amount\":null}\n");
}

TEST(TablecatDb, ATableWithoutABlockExportsNothingAndStaysAsItWas) {
  TestDir dir;
  PxTableSpec t = PxCust();
  // The field definitions of PxCust stay, which is why the CSV run below still has a header to
  // write while dos, which writes none, gives an empty output.
  t.records.clear();  // no block at all: the engine would give it its first
  WritePxTable("EMPTY.DB", t);
  // Guards the premise: if the header did not ask for a write, the unchanged files at the end
  // would prove nothing, so the test stops here.
  ASSERT_TRUE(PxHeaderAsksForAWrite(ReadFile("EMPTY.DB")));
  // Taken before the first run and compared after the second, so a change made by either format is
  // caught.
  auto before = InputFilesHere();
  FullRun r = Tablecat({"EMPTY.DB"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Name,Qty,When\n");
  EXPECT_EQ(Tablecat({"-f", "dos", "EMPTY.DB"}).out, "");
  EXPECT_EQ(InputFilesHere(), before);
}

TEST(TablecatDb, KeyedTablesWithAndWithoutTheirIndex) {
  TestDir dir;
  PxTableSpec keyed = PxCust(1);
  WritePxTable("with spaces and a long name.v1.DB", keyed);
  // The stem holds spaces and a dot of its own, so the index is found only if just the last
  // extension, .DB, is exchanged, and in lower case too.
  WritePxIndex("with spaces and a long name.v1.px", keyed);
  // Same records as the table above but no index beside it, so both runs can be held to the same
  // `rows`. The missing index costs a warning, not the status.
  WritePxTable("NOINDEX.DB", keyed);
  auto before = InputFilesHere();
  std::string rows = "Name,Qty,When\nann,1,0001-01-10\nbob,2,0001-01-20\ncy,3,0001-01-30\n";
  FullRun indexed = Tablecat({"with spaces and a long name.v1.DB"});
  EXPECT_EQ(indexed.status, 0) << indexed.err;
  EXPECT_EQ(indexed.out, rows);
  EXPECT_EQ(indexed.err, "");
  FullRun missing = Tablecat({"NOINDEX.DB"});
  EXPECT_EQ(missing.status, 0);
  EXPECT_EQ(missing.out, rows);
  EXPECT_EQ(missing.err,
            "tablecat: NOINDEX.DB: its primary index (.PX) is missing: the table is read unkeyed, in the order of "
            "its blocks\n");
  // Although the table is read unkeyed, the schema must still report Name as a key field.
  FullRun schema = Tablecat({"--schema", "NOINDEX.DB"});
  EXPECT_NE(schema.out.find("{\"name\":\"Name\",\"type\":\"A\",\"width\":5,\"decimals\":null,\"key\":true}"),
            std::string::npos)
      << schema.out;
  // Has to come before the folders below are made, since the files written there would make the
  // two snapshots differ.
  EXPECT_EQ(InputFilesHere(), before);
  // The index in another letter case of the whole name is the table's;
  // two such, neither named as the table is, are refused by name.
  fs::create_directories("upper");
  fs::create_directories("twice");
  WritePxTable("upper/cust.db", keyed);
  WritePxIndex("upper/CUST.PX", keyed);
  WritePxTable("twice/cust.db", keyed);
  WritePxIndex("twice/CUST.PX", keyed);
  // CUST.PX and Cust.px can exist side by side only where file names are case-sensitive. Neither
  // has the stem "cust" exactly, so nothing favours one of them, and the table is refused with
  // status 1 and no output.
  WritePxIndex("twice/Cust.px", keyed);
  FullRun upper = Tablecat({"upper/cust.db"});
  EXPECT_EQ(upper.status, 0);
  EXPECT_EQ(upper.out, rows);
  EXPECT_EQ(upper.err, "");
  FullRun twice = Tablecat({"twice/cust.db"});
  EXPECT_EQ(twice.status, 1);
  EXPECT_EQ(twice.out, "");
  EXPECT_EQ(twice.err,
            "tablecat: twice/cust.db: several files could be its primary index (CUST.PX, Cust.px), none named as "
            "the table is: not converted\n");
}

TEST(TablecatDb, ReadOnlyTablesAndFolders) {
  TestDir dir;
  fs::create_directories("ro");
  PxTableSpec keyed = PxCust(1);
  WritePxTable("ro/CUST.DB", keyed);
  WritePxIndex("ro/CUST.PX", keyed);
  chmod("ro/CUST.DB", 0444);
  chmod("ro/CUST.PX", 0444);
  // The folder is locked last, because no file can be created in it afterwards. From here on a
  // temporary file or a rewritten header beside the table would fail, so the output goes to "out",
  // outside it.
  chmod("ro", 0555);
  auto before = InputFilesHere();
  for (const char* format : {"csv", "jsonl", "dos"}) {
    FullRun r = Tablecat({"-f", format, "-d", "out", "ro/CUST.DB"});
    EXPECT_EQ(r.status, 0) << r.err;
  }
  fs::remove_all("out");
  EXPECT_EQ(InputFilesHere(), before);
  // Removing files from a folder needs write permission on that folder, so the mode is restored
  // before `dir` goes out of scope. The checks above are all EXPECT, so a failed one still reaches
  // this line.
  chmod("ro", 0755);
}

// Uses paratext itself as the reference: each copied table is exported by both programs in the
// same folder, and the two files must agree byte for byte.
TEST(TablecatDb, DosIsWhatParatextWritesOnEveryTableOfItsTests) {
  TestDir dir;
  std::string copies = dir.File("copies");
  KeepFixtureCopies(PARATEXT_TESTS_PATH, copies);
  int compared = 0;
  for (const auto& set : fs::directory_iterator(copies)) {
    fs::path table, index;
    for (const auto& file : fs::directory_iterator(set.path())) {
      std::string ext = file.path().extension().string();
      // The cast to unsigned char is needed because toupper is undefined for negative values,
      // which a plain char above 0x7F can be.
      for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (ext == ".DB") table = file.path();
      if (ext == ".PX") index = file.path();
    }
    if (table.empty()) continue;
    SCOPED_TRACE(table.string());
    fs::path work = dir.File("work");
    // Emptied for each set; otherwise a T.PX left by a keyed table would be taken as the index of
    // the next table, and an old T.TXT could pass for a new one.
    fs::remove_all(work);
    fs::create_directories(work);
    // Table and index get the common stem T, so they still belong together whatever they were
    // called, and the output of paratext has the fixed name T.TXT.
    fs::copy_file(table, work / "T.DB");
    if (!index.empty()) fs::copy_file(index, work / "T.PX");
    fs::current_path(work);
    FullRun tablecat = RunFull(TABLECAT_PATH, {"-q", "-f", "dos", "-o", "out.dos", "T.DB"});
    FullRun paratext = RunFull(PARATEXT_PATH, {"T"});
    // Tables that paratext refuses are left out of the comparison, and nothing is asserted about
    // them here.
    if (paratext.status == 0) {
      EXPECT_EQ(tablecat.status, 0) << tablecat.err;
      EXPECT_EQ(ReadFile("out.dos"), ReadFile("T.TXT"));
      ++compared;
    }
    // Back out of `work` before the next round deletes it.
    fs::current_path(dir.path());
  }
  // Keeps the test from passing on nothing: if the copies were missing or paratext refused nearly
  // all of them, the loop would have compared too little.
  EXPECT_GE(compared, 20);
}

// A field of a type the engine does not read gives one warning for the
// field, however many records hold it.
TEST(TablecatDb, OneWarningPerFieldOfATypeNotRead) {
  TestDir dir;
  PxTableSpec t;
  // Types 9 and 12 are the ones not read. Their widths, 1 and 4, match the raw values "\x01" and
  // "abcd" below, and the readable N shows that the rest of each record still comes through.
  t.fields = {PxShortField("N"), {9, 1, "L"}, {12, 4, "M"}};
  for (int i = 0; i < 3; ++i) t.records.push_back({{PxShort(static_cast<std::int16_t>(i)), PxRaw("\x01"), PxRaw("abcd")}, {}});
  WritePxTable("T.DB", t);
  FullRun r = Tablecat({"T.DB"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "N,L,M\n0,,\n1,,\n2,,\n");
  std::vector<std::string> lines;
  // Splits stderr at line ends, so three records with two such fields must give two lines, not
  // six.
  for (std::size_t at = 0, end; (end = r.err.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(r.err.substr(at, end - at));
  }
  // ASSERT, because lines[0] and lines[1] are read next.
  ASSERT_EQ(lines.size(), 2u) << r.err;
  EXPECT_EQ(lines[0].rfind("tablecat: T.DB: field L has type ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("its 3 values are written as empty"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].rfind("tablecat: T.DB: field M has type ", 0), 0u) << lines[1];
}

// Several .DB tables at once, each in its own process (the engine keeps one
// state a process): every table whole in its own output, a table that
// fails among them reported, the rest converted, status 1. Names of 40
// characters and with spaces, and an index named in another letter case.
TEST(TablecatDb, SeveralTablesAtOnce) {
  TestDir dir;
  // Seven tables are given to four jobs, so some have to wait for a free one.
  std::vector<std::string> args = {"-q", "-j", "4", "-d", "out"};
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) {
    // Odd numbers get one key field and, below, an index: table 1 with ".px", tables 3 and 5 with
    // ".Px". Even ones are unkeyed and have none.
    PxTableSpec t = PxCust(i % 2);
    std::string stem = i == 0 ? std::string(40, 'n') : "table " + std::to_string(i) + " of six";
    WritePxTable(stem + ".DB", t);
    if (i % 2 == 1) WritePxIndex(stem + (i == 1 ? ".px" : ".Px"), t);
    args.push_back(stem + ".DB");
    names.push_back(stem);
  }
  // Every byte is 0x07, header included. The name is left out of `names`, so the count of outputs
  // below also shows that the failed table leaves no file behind.
  WriteFile("broken.DB", std::string(2048, '\x07'));
  args.push_back("broken.DB");
  auto before = InputFilesHere();
  FullRun r = Tablecat(args);
  EXPECT_EQ(r.status, 1);
  // The failure must be reported even though -q is given.
  EXPECT_NE(r.err.find("tablecat: broken.DB: "), std::string::npos) << r.err;
  for (const std::string& stem : names) {
    SCOPED_TRACE(stem);
    EXPECT_EQ(ReadFile("out/" + stem + ".csv"), "Name,Qty,When\nann,1,0001-01-10\nbob,2,0001-01-20\ncy,3,0001-01-30\n");
  }
  std::size_t outputs = 0;
  for (const auto& f : fs::directory_iterator("out")) outputs += f.is_regular_file() ? 1 : 0;
  EXPECT_EQ(outputs, names.size());
  fs::remove_all("out");
  EXPECT_TRUE(InputFilesHere() == before) << "an input changed";
}
