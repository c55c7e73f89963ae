// The tablecat program end to end on choosing what to convert: --fields
// and --limit across formats, folders and their trees, standard input,
// --info, names of formats in any letter case, the combinations that would
// do nothing, and the hint for a table named in the wrong letter case.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/dbfwriter.h"
#include "tests/support/famwriter.h"
#include "tests/support/pxsamples.h"
#include "tests/support/pxwriter.h"
#include "tests/support/testdir.h"

namespace {

const std::string kTablecat = TABLECAT_PATH;

FullRun Tablecat(const std::vector<std::string>& args, const std::string& input = "") {
  return RunFull(kTablecat, args, input);
}

// A shell line, for what only a shell can set up (a pipe on standard input).
FullRun Shell(const std::string& line) { return RunFull("/bin/sh", {"-c", line}); }

// The program as a shell line starts it: through the emulator in a build
// for another processor.
std::string TablecatLine() {
  std::string line;
  for (const std::string& word : HostCommand(kTablecat, {})) line += (line.empty() ? "" : " ") + word;
  return line;
}

// Its first record deleted, so that a skipped record stands before the
// ones --limit counts.
DbfSpec People() {
  DbfSpec s;
  s.fields = {{"ID", 'N', 4, 0}, {"Name", 'C', 10, 0}, {"CITY", 'C', 8, 0}};
  s.records = {{{"1", "Gone", "Nowhere"}, true}, {{"2", "Ann", "Oslo"}}, {{"3", "Bob", "Rome"}}, {{"4", "Cy", "Bonn"}}};
  return s;
}

// Every file under the working directory with its bytes.
std::map<std::string, std::string> Everything() {
  std::map<std::string, std::string> files;
  for (auto& e : std::filesystem::recursive_directory_iterator(".")) {
    std::string name = e.path().lexically_relative(".").string();
    files[name] = e.is_symlink() ? "<link>" : e.is_regular_file() ? ReadFile(e.path().string()) : "<dir>";
  }
  return files;
}

// The regular files under `folder`, by path inside it.
std::vector<std::string> FilesUnder(const std::string& folder) {
  std::vector<std::string> files;
  for (auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) files.push_back(e.path().lexically_relative(folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

// Each row: options before P.DBF (.DBF) or CUST.DB (.DB), and the whole
// output. Names are matched in any letter case and written as stored.
TEST(TablecatPick, FieldsAndLimitAcrossFormats) {
  TestDir dir;
  WriteFile("P.DBF", BuildDbf(People()));
  WritePxTable("CUST.DB", PxCust());
  static const struct {
    std::vector<std::string> args;
    const char* table;
    const char* out;
  } cases[] = {
      {{"--fields", "city,ID"}, "P.DBF", "CITY,ID\nOslo,2\nRome,3\nBonn,4\n"},
      {{"--fields", "NAME", "--limit", "2"}, "P.DBF", "Name\nAnn\nBob\n"},
      {{"--limit", "1"}, "P.DBF", "ID,Name,CITY\n2,Ann,Oslo\n"},
      {{"--limit", "0"}, "P.DBF", "ID,Name,CITY\n"},
      {{"--limit", "99"}, "P.DBF", "ID,Name,CITY\n2,Ann,Oslo\n3,Bob,Rome\n4,Cy,Bonn\n"},
      {{"--deleted", "keep", "--limit", "1", "--fields", "name"}, "P.DBF", "Name\nGone\n"},
      {{"--deleted", "mark", "--fields", "id", "--limit", "2"}, "P.DBF", "_deleted,ID\ntrue,1\nfalse,2\n"},
      {{"-f", "tsv", "--fields", "CITY", "--no-header", "--limit", "2"}, "P.DBF", "Oslo\nRome\n"},
      {{"-f", "jsonl", "--fields", "name,id", "--limit", "1"}, "P.DBF", "{\"Name\":\"Ann\",\"ID\":2}\n"},
      {{"-f", "sql", "--dialect", "sqlite", "--fields", "id", "--limit", "1"}, "P.DBF",
       "BEGIN;\nCREATE TABLE \"P\" (\"ID\" NUMERIC);\nINSERT INTO \"P\" VALUES\n(2);\nCOMMIT;\n"},
      {{"--fields", "when,NAME", "--limit", "2"}, "CUST.DB", "When,Name\n0001-01-10,ann\n0001-01-20,bob\n"},
      {{"-f", "jsonl", "--fields", "qty", "--limit", "0"}, "CUST.DB", ""},
      {{"--limit", "7", "--fields", "QTY"}, "CUST.DB", "Qty\n1\n2\n3\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(c.table);
    std::string joined;
    for (const std::string& a : args) joined += a + " ";
    SCOPED_TRACE(joined);
    FullRun r = Tablecat(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
  FullRun schema = Tablecat({"--schema", "--fields", "city,id", "P.DBF"});
  EXPECT_NE(schema.out.find("\"fields\":[{\"name\":\"CITY\",\"type\":\"C\",\"width\":8,\"decimals\":0,\"key\":false},"
                            "{\"name\":\"ID\",\"type\":\"N\",\"width\":4,"),
            std::string::npos)
      << schema.out;
  EXPECT_EQ(schema.out.find("Name"), std::string::npos) << schema.out;
}

// The family reader (a memo field, here beside its memo file) chooses the
// same way, and a memo field left out is never read.
TEST(TablecatPick, FieldsOfAFamilyTable) {
  TestDir dir;
  MemoFile memos = BuildDbt3({"first note", "second note"});
  FamSpec s;
  s.version = 0x83;
  s.fields = {{"CODE", 'C', 3}, {"NOTES", 'M', 10}, {"N", 'N', 3}};
  s.records = {{{"a", MemoDigits(memos.blocks[0]), "1"}}, {{"b", MemoDigits(memos.blocks[1]), "2"}, true},
               {{"c", MemoDigits(memos.blocks[1]), "3"}}};
  WriteFile("M.DBF", BuildFam(s));
  WriteFile("M.DBT", memos.bytes);
  FullRun r = Tablecat({"-f", "jsonl", "--fields", "notes,code", "--limit", "2", "M.DBF"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"NOTES\":\"first note\",\"CODE\":\"a\"}\n{\"NOTES\":\"second note\",\"CODE\":\"c\"}\n");
  // A memo file whose blocks are damaged costs no warning when no memo is shown.
  WriteFile("M.DBT", memos.bytes.substr(0, 512));
  FullRun all = Tablecat({"M.DBF"});
  ASSERT_NE(all.err.find("field NOTES"), std::string::npos) << all.err;
  FullRun without = Tablecat({"--fields", "N", "M.DBF"});
  EXPECT_EQ(without.status, 0) << without.err;
  EXPECT_EQ(without.out, "N\n1\n3\n");
  EXPECT_EQ(without.err, "");
}

// A name a table lacks fails that table alone, naming what it has; the
// others are converted.
TEST(TablecatPick, AMissingFieldFailsItsTableOnly) {
  TestDir dir;
  WriteFile("P.DBF", BuildDbf(People()));
  DbfSpec other;
  other.fields = {{"ID", 'N', 4, 0}};
  other.records = {{{"9"}}};
  WriteFile("Q.DBF", BuildDbf(other));
  WritePxTable("CUST.DB", PxCust());
  FullRun r = Tablecat({"--fields", "id,name", "-d", "out", "P.DBF", "Q.DBF", "CUST.DB"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadFile("out/P.csv"), "ID,Name\n2,Ann\n3,Bob\n4,Cy\n");
  EXPECT_EQ(FilesUnder("out"), std::vector<std::string>{"P.csv"});
  EXPECT_NE(r.err.find("tablecat: Q.DBF: has no field name (its fields: ID): not converted\n"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("tablecat: CUST.DB: has no field id (its fields: Name, Qty, When): not converted\n"),
            std::string::npos)
      << r.err;
}

// A folder: its tables (by their bytes) converted, its other files and
// the tables' companions passed over without a word, its subfolders only
// with -r, the tree mirrored under -d, a link to a folder never followed.
TEST(TablecatPick, FolderAndTreeMirroredUnderDirectory) {
  TestDir dir;
  std::filesystem::create_directories("in/sub/deeper");
  WriteFile("in/A.DBF", BuildDbf(People()));
  WriteFile("in/A.cpg", "1252\n");
  WriteFile("in/notes.txt", "not a table\n");
  WriteFile("in/table.dbf.bak", "");
  WritePxTable("in/sub/B.DB", PxCust(1));
  WritePxIndex("in/sub/B.PX", PxCust(1));
  MemoFile memos = BuildDbt3({"hello"});
  FamSpec m;
  m.fields = {{"NOTES", 'M', 10}};
  m.version = 0x83;
  m.records = {{{MemoDigits(memos.blocks[0])}}};
  WriteFile("in/sub/deeper/C.DBF", BuildFam(m));
  WriteFile("in/sub/deeper/C.DBT", memos.bytes);
  ASSERT_EQ(symlink("..", "in/sub/loop"), 0);
  ASSERT_EQ(symlink("../elsewhere", "in/outside"), 0);
  std::filesystem::create_directories("elsewhere");
  WriteFile("elsewhere/X.DBF", BuildDbf(People()));

  FullRun flat = Tablecat({"-d", "flat", "in"});
  EXPECT_EQ(flat.status, 0) << flat.err;
  EXPECT_EQ(flat.err, "");
  EXPECT_EQ(FilesUnder("flat"), std::vector<std::string>{"A.csv"});

  FullRun tree = Tablecat({"-r", "-d", "out", "in/"});
  EXPECT_EQ(tree.status, 0) << tree.err;
  EXPECT_EQ(tree.err, "");
  EXPECT_EQ(FilesUnder("out"), (std::vector<std::string>{"A.csv", "sub/B.csv", "sub/deeper/C.csv"}));
  EXPECT_EQ(ReadFile("out/A.csv"), Tablecat({"in/A.DBF"}).out);
  EXPECT_EQ(ReadFile("out/sub/B.csv"), "Name,Qty,When\nann,1,0001-01-10\nbob,2,0001-01-20\ncy,3,0001-01-30\n");
  EXPECT_EQ(ReadFile("out/sub/deeper/C.csv"), "NOTES\nhello\n");

  // Without -d the tables follow one another on standard output, in the
  // order of their names.
  FullRun joined = Tablecat({"-r", "-f", "jsonl", "--limit", "1", "in"});
  EXPECT_EQ(joined.status, 0) << joined.err;
  EXPECT_EQ(joined.out, "{\"ID\":2,\"Name\":\"Ann\",\"CITY\":\"Oslo\"}\n"
                        "{\"Name\":\"ann\",\"Qty\":1,\"When\":\"0001-01-10\"}\n{\"NOTES\":\"hello\"}\n");
}

// A folder without a table fails alone; a clash of database tables found
// in a tree is a usage error naming both files.
TEST(TablecatPick, FoldersThatGiveNoTableOrTheSameName) {
  TestDir dir;
  std::filesystem::create_directories("empty");
  WriteFile("empty/readme", "x");
  std::filesystem::create_directories("in/a");
  std::filesystem::create_directories("in/b");
  WriteFile("in/a/T.DBF", BuildDbf(People()));
  WriteFile("in/b/t.dbf", BuildDbf(People()));
  WriteFile("P.DBF", BuildDbf(People()));
  FullRun r = Tablecat({"-d", "out", "empty", "P.DBF"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tablecat: empty: no table in this folder\n");
  EXPECT_EQ(FilesUnder("out"), std::vector<std::string>{"P.csv"});
  std::filesystem::remove_all("out");
  auto before = Everything();
  FullRun clash = Tablecat({"-r", "--sqlite", "x.db", "in"});
  EXPECT_EQ(clash.status, 2);
  EXPECT_NE(clash.err.find("in/a/T.DBF and in/b/t.dbf"), std::string::npos) << clash.err;
  EXPECT_EQ(Everything(), before);
}

// Standard input, from a file or a pipe, and a named stream: read as a
// table without companions, named "stdin" where a name is needed.
TEST(TablecatPick, StandardInputOfBothFormats) {
  TestDir dir;
  WriteFile("P.DBF", BuildDbf(People()));
  WritePxTable("CUST.DB", PxCust());
  for (const char* table : {"P.DBF", "CUST.DB"}) {
    SCOPED_TRACE(table);
    std::string want = Tablecat({"-f", "jsonl", table}).out;
    ASSERT_NE(want, "");
    std::string t = table;
    FullRun file = Tablecat({"-f", "jsonl", "-"}, ReadFile(t));
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(file.out, want);
    for (const std::string& name : {std::string("-"), std::string("/dev/stdin")}) {
      FullRun piped = Shell("cat " + t + " | " + TablecatLine() + " -f jsonl " + name);
      EXPECT_EQ(piped.status, 0) << piped.err;
      EXPECT_EQ(piped.out, want) << name;
    }
  }
  FullRun named = Shell("cat P.DBF | " + TablecatLine() + " --limit 1 -d out -");
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(ReadFile("out/stdin.csv"), "ID,Name,CITY\n2,Ann,Oslo\n");
  FullRun schema = Shell("cat P.DBF | " + TablecatLine() + " --schema -");
  EXPECT_EQ(schema.out.rfind("{\"table\":\"stdin\",\"file\":\"-\",", 0), 0u) << schema.out;
  FullRun junk = Shell("echo hello | " + TablecatLine() + " -");
  EXPECT_EQ(junk.status, 1);
  EXPECT_EQ(junk.err, "tablecat: -: not a table this program reads\n");
}

// --info: the table for a person, then one line a field.
TEST(TablecatPick, InfoOfBothFormats) {
  TestDir dir;
  WriteFile("P.DBF", BuildDbf(People()));
  WritePxTable("CUST.DB", PxCust(1));
  WritePxIndex("CUST.PX", PxCust(1));
  FullRun r = Tablecat({"--info", "P.DBF", "CUST.DB"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "file:      P.DBF\n"
            "format:    .DBF table, dBase III+ (0x03)\n"
            "records:   4\n"
            "code page: cp437 (none declared: the DOS code page)\n"
            "#  name  type  width  decimals  key\n"
            "1  ID    N         4         0\n"
            "2  Name  C        10         0\n"
            "3  CITY  C         8         0\n"
            "\n"
            "file:      CUST.DB\n"
            "format:    .DB table, file version 4\n"
            "records:   3\n"
            "code page: cp437 (none declared: the DOS code page)\n"
            "#  name  type  width  decimals  key\n"
            "1  Name  A         5            key\n"
            "2  Qty   S\n"
            "3  When  D\n"
            "\n");
  FullRun chosen = Tablecat({"--info", "--fields", "city", "-e", "cp850", "P.DBF"});
  EXPECT_NE(chosen.out.find("code page: cp850 (named by -e)\n#  name  type  width  decimals  key\n1  CITY  C         8"
                            "         0\n\n"),
            std::string::npos)
      << chosen.out;
}

// Every dBase version names itself; --info reads no memo and needs none.
TEST(TablecatPick, InfoOfEveryDbaseVersion) {
  static const struct {
    std::uint8_t version;
    const char* text;
  } cases[] = {
      {0x02, "FoxBASE (0x02)"},       {0x03, "dBase III+ (0x03)"},    {0x30, "Visual FoxPro (0x30)"},
      {0x31, "Visual FoxPro (0x31)"}, {0x32, "Visual FoxPro (0x32)"}, {0x43, "dBase IV (0x43)"},
      {0x63, "dBase IV (0x63)"},      {0x7b, "dBase IV (0x7b)"},      {0x83, "dBase III+ (0x83)"},
      {0x8b, "dBase IV (0x8b)"},      {0xcb, "dBase IV (0xcb)"},      {0xf5, "FoxPro 2 (0xf5)"},
      {0xfb, "FoxBASE (0xfb)"},
  };
  TestDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FamSpec s;
    s.version = c.version;
    s.fields = {{"CODE", 'C', 3}};
    s.records = {{{"abc"}}, {{"def"}}};
    WriteFile("T.DBF", BuildFam(s));
    FullRun r = Tablecat({"--info", "T.DBF"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("format:    .DBF table, ") + c.text + "\nrecords:   2\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("1  CODE  C         3         0\n"), std::string::npos) << r.out;
  }
  FamSpec memo;
  memo.version = 0x83;
  memo.fields = {{"NOTES", 'M', 10}};
  memo.records = {{{MemoDigits(1)}}};
  WriteFile("NOMEMO.DBF", BuildFam(memo));
  FullRun r = Tablecat({"--info", "NOMEMO.DBF"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("1  NOTES  M        10         0\n"), std::string::npos) << r.out;
}

// Format and dialect names in any letter case; a dialect alone asks for sql.
TEST(TablecatPick, NamesInAnyLetterCase) {
  TestDir dir;
  WriteFile("P.DBF", BuildDbf(People()));
  EXPECT_EQ(Tablecat({"-f", "CSV", "P.DBF"}).out, Tablecat({"P.DBF"}).out);
  FullRun jsonl = Tablecat({"--format=JsonL", "P.DBF"});
  EXPECT_EQ(jsonl.status, 0) << jsonl.err;
  EXPECT_EQ(jsonl.out, Tablecat({"-f", "jsonl", "P.DBF"}).out);
  std::string sql = Tablecat({"-f", "sql", "--dialect", "sqlite", "P.DBF"}).out;
  ASSERT_NE(sql.find("CREATE TABLE"), std::string::npos) << sql;
  EXPECT_EQ(Tablecat({"--dialect", "SQLite", "P.DBF"}).out, sql);
  EXPECT_EQ(Tablecat({"--dialect", "sqlite", "-f", "SQL", "P.DBF"}).out, sql);
}

// A table named in a letter case that is not there: the one file of that
// name in another case is named, never taken in its place.
TEST(TablecatPick, OtherLetterCaseIsAHintOnly) {
  TestDir dir;
  WriteFile("CUSTOMER.DBF", BuildDbf(People()));
  WriteFile("Two.dbf", BuildDbf(People()));
  WriteFile("TWO.DBF", BuildDbf(People()));
  FullRun r = Tablecat({"customer.dbf"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tablecat: customer.dbf: cannot be opened: no such file (there is CUSTOMER.DBF)\n");
  FullRun two = Tablecat({"two.dbf"});
  EXPECT_EQ(two.status, 1);
  EXPECT_EQ(two.err, "tablecat: two.dbf: cannot be opened: no such file\n");
  FullRun none = Tablecat({"nothing.dbf"});
  EXPECT_EQ(none.err, "tablecat: nothing.dbf: cannot be opened: no such file\n");
}

// Each new usage error: status 2, the option named, nothing read or written.
TEST(TablecatPick, UsageErrorsChangeNothing) {
  TestDir dir;
  WriteFile("A.DBF", BuildDbf(People()));
  std::filesystem::create_directories("in/sub");
  WriteFile("in/A.DBF", BuildDbf(People()));
  WriteFile("in/B.DBF", BuildDbf(People()));
  auto before = Everything();
  static const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"-f", "dos", "--fields", "ID", "A.DBF"}, "--fields does nothing with -f dos"},
      {{"-f", "dos", "--limit", "1", "A.DBF"}, "--limit does nothing with -f dos"},
      {{"--limit", "-1", "A.DBF"}, "--limit takes a whole number of records, 0 or more, not '-1'"},
      {{"--limit", "ten", "A.DBF"}, "--limit takes a whole number"},
      {{"--limit=", "A.DBF"}, "--limit takes a whole number"},
      {{"--fields", "ID,,NAME", "A.DBF"}, "--fields takes field names separated by commas"},
      {{"--fields", "", "A.DBF"}, "--fields takes field names separated by commas"},
      {{"--fields", "id,ID", "A.DBF"}, "--fields names ID twice"},
      {{"--schema", "-f", "csv", "A.DBF"}, "-f does nothing with --schema"},
      {{"--info", "-f", "jsonl", "A.DBF"}, "-f does nothing with --info"},
      {{"--info", "--schema", "A.DBF"}, "--info and --schema"},
      {{"--info", "--limit", "3", "A.DBF"}, "--limit does nothing with --info"},
      {{"--schema", "--limit", "3", "A.DBF"}, "--limit does nothing with --schema"},
      {{"--info", "--no-header", "A.DBF"}, "--no-header and --crlf"},
      {{"--info", "--crlf", "A.DBF"}, "--no-header and --crlf"},
      {{"--info", "--dialect", "sqlite", "A.DBF"}, "--dialect is for -f sql"},
      {{"--dialect", "sqlite", "-f", "csv", "A.DBF"}, "--dialect is for -f sql"},
      {{"--info", "--sqlite", "x.db", "A.DBF"}, "it takes no --info"},
      {{"-f", "Avro", "A.DBF"}, "unknown format 'Avro'"},
      {{"-", "-"}, "standard input is named twice"},
      {{"-o", "x.csv", "in"}, "-o writes one table"},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    FullRun r = Tablecat(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Try 'tablecat --help'"), std::string::npos) << r.err;
    EXPECT_EQ(Everything(), before);
  }
}

TEST(TablecatPick, HelpNamesTheChoosingOptions) {
  FullRun help = Tablecat({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--fields LIST", "--limit N", "--info", "-r, --recursive", "'-' is standard input"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
}
