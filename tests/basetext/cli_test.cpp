// basetext end to end: the real program in a fresh directory; console text,
// output bytes and exit status.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/dbfwriter.h"
#include "tests/support/testdir.h"

namespace {

const std::string kBanner = "\nExtract DBase III+ File To ASCII Text File v1.3\n";

// A run of the program; every file it found stays as it was.
RunResult Basetext(const std::vector<std::string>& args) {
  std::map<std::string, std::string> before = InputFilesHere();
  RunResult r = RunProgram(BASETEXT_PATH, args);
  EXPECT_EQ(InputFilesHere(), before) << "a table file changed by the run";
  return r;
}

DbfSpec Customers() {
  DbfSpec s;
  s.fields = {{"NAME", 'C', 20, 0}, {"AMOUNT", 'N', 10, 2}, {"SINCE", 'D', 8, 0},
              {"ACTIVE", 'L', 1, 0}, {"NOTES", 'M', 10, 0}};
  s.records = {
      {{"Smith & Co", "1520.75", "19920315", "T", "        17"}},
      {{"AB\"C", "-12.5", "", "F", ""}},
      {{"  Indented, with comma", "", "19991231", "?", ""}, true},
      {{"", "**********", "00000000", " ", ""}},
  };
  return s;
}

const std::string kCustomerLines =
    "\"Smith & Co\",1520.75,19920315,\"T\",\"        17\"\r\n"
    "\"AB'C\",-12.50,0,\"F\",\"\"\r\n"
    "\"  Indented, with com\",0.00,19991231,\"?\",\"\"\r\n"
    "\"\",0.00,0,\"\",\"\"\r\n";

TEST(Basetext, ExportsEveryRecordWithTheListing) {
  TestDir dir;
  WriteFile("CUSTOMER.DBF", BuildDbf(Customers()));
  RunResult r = Basetext({"CUSTOMER", "-S"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, kBanner +
                           "DBase File Structure :\n"
                           "NAME        20   C\n"
                           "AMOUNT      10.2 N\n"
                           "SINCE        8   D\n"
                           "ACTIVE       1   L\n"
                           "NOTES       10   M\n"
                           "Processing 4 Records\n"
                           "\n");
  EXPECT_EQ(ReadFile("CUSTOMER.TXT"), kCustomerLines);
}

TEST(Basetext, ArgumentForms) {
  TestDir dir;
  WriteFile("CUSTOMER.DBF", BuildDbf(Customers()));
  WriteFile("DATA.OLD", BuildDbf(Customers()));
  static const struct {
    std::vector<std::string> args;
    const char* output;
    bool listing;
  } cases[] = {
      {{"CUSTOMER"}, "CUSTOMER.TXT", false},
      {{"CUSTOMER.DBF"}, "CUSTOMER.TXT", false},
      {{"DATA.OLD"}, "DATA.TXT", false},
      {{"CUSTOMER", "-s"}, "CUSTOMER.TXT", false},
      {{"CUSTOMER", "-S", "extra"}, "CUSTOMER.TXT", true},
      {{"CUSTOMER", "x", "-S"}, "CUSTOMER.TXT", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    unlink(c.output);
    RunResult r = Basetext(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.console.find("Structure") != std::string::npos, c.listing);
    EXPECT_EQ(ReadFile(c.output), kCustomerLines);
  }
}

// The first '.' anywhere cuts the output name, and the table name keeps
// its form: ..\CUSTOMER has a '.', so nothing is appended to it.
TEST(Basetext, DotInTheDirectoryPart) {
  TestDir dir;
  WriteFile("CUSTOMER", BuildDbf(Customers()));
  mkdir("work", 0777);
  ASSERT_EQ(chdir("work"), 0);
  RunResult r = Basetext({"..\\CUSTOMER"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(".TXT"), kCustomerLines);
  ASSERT_EQ(chdir(".."), 0);
}

TEST(Basetext, ProgressLines) {
  TestDir dir;
  static const struct {
    int records;
    const char* progress;
  } cases[] = {
      {0, ""},
      {63, ""},
      {64, "100% Completed\r"},
      {100, " 64% Completed\r"},
      {128, " 50% Completed\r100% Completed\r"},
      {200, " 32% Completed\r 64% Completed\r 96% Completed\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    DbfSpec s;
    s.fields = {{"N", 'N', 4, 0}};
    for (int i = 1; i <= c.records; ++i) s.records.push_back({{std::to_string(i)}});
    s.eofMarker = false;
    WriteFile("T.DBF", BuildDbf(s) + std::string(32, '\x1a'));
    RunResult r = Basetext({"T"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.console, kBanner + "Processing " + std::to_string(c.records) + " Records\n" + c.progress + "\n");
    std::string expected;
    for (int i = 1; i <= c.records; ++i) expected += std::to_string(i) + "\r\n";
    EXPECT_EQ(ReadFile("T.TXT"), expected);
  }
}

TEST(Basetext, UsageWithoutArguments) {
  TestDir dir;
  RunResult r = Basetext({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, kBanner + "Usage " + std::string(BASETEXT_PATH) + " <DBase File Name> [-S]\n");
}

// Kept as the program has always had it: the output is created before the
// table is opened, so a table that will not open leaves an empty output
// file.
TEST(Basetext, TableOpenErrorsLeaveTheOutputFile) {
  TestDir dir;
  std::string good = BuildDbf(Customers());
  DbfSpec endless = Customers();
  endless.recordLength = 0;  // every record would be record 1, four billion times
  endless.recordCount = 0xFFFFFFFFu;
  enum Kind { kMissing, kBytes, kFifo, kReadOnly };
  static const struct {
    const char* what;
    Kind kind;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"missing", kMissing, "", "Database Open Error"},
      {"a FIFO", kFifo, "", "Database Open Error"},
      {"read-only, also for root", kReadOnly, good, "Database Open Error"},
      {"short header", kBytes, good.substr(0, 20), "Header Read Error"},
      {"descriptor cut short", kBytes, good.substr(0, 32 + 40), "Structure Read Error"},
      {"record length 0", kBytes, BuildDbf(endless), "Structure Read Error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    unlink("T.DBF");
    unlink("T.TXT");
    if (c.kind == kFifo) {
      ASSERT_EQ(mkfifo("T.DBF", 0666), 0);
    }
    if (c.kind == kBytes || c.kind == kReadOnly) WriteFile("T.DBF", c.bytes);
    if (c.kind == kReadOnly) {
      ASSERT_EQ(chmod("T.DBF", 0444), 0);
    }
    RunResult r = Basetext({"T"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, kBanner + "Error: [" + c.message + "]\n");
    EXPECT_EQ(ReadFile("T.TXT"), "");
  }
}

// A table that ends soon after its descriptor terminator is whole: an
// empty one, or one of a few short records.
TEST(Basetext, TablesEndingSoonAfterTheTerminatorExport) {
  TestDir dir;
  DbfSpec empty = Customers();
  empty.records.clear();
  DbfSpec threes;
  threes.fields = {{"C", 'C', 3, 0}};
  threes.records = {{{"abc"}}, {{"d"}}};
  static const struct {
    const char* what;
    std::string bytes;
    int records;
    const char* lines;
  } cases[] = {
      {"empty", BuildDbf(empty), 0, ""},
      {"two C(3) records", BuildDbf(threes), 2, "\"abc\"\r\n\"d\"\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("T.DBF", c.bytes);
    RunResult r = Basetext({"T"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.console, kBanner + "Processing " + std::to_string(c.records) + " Records\n\n");
    EXPECT_EQ(ReadFile("T.TXT"), c.lines);
  }
}

// A table with no fields has nothing to write for a record: not even a
// line end. Shape files come with such tables (one-byte records, deleted
// ones among them, no end mark); over 64 records the progress still shows.
TEST(Basetext, TableWithoutFieldsWritesNothing) {
  TestDir dir;
  DbfSpec s;
  s.recordLength = 1;
  for (int i = 0; i < 71; ++i) s.records.push_back({{}, i % 10 == 3});
  s.eofMarker = false;
  WriteFile("NOFIELDS.DBF", BuildDbf(s));
  RunResult r = Basetext({"NOFIELDS", "-S"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, kBanner + "DBase File Structure :\nProcessing 71 Records\n 90% Completed\r\n");
  EXPECT_TRUE(std::filesystem::exists("NOFIELDS.TXT"));
  EXPECT_EQ(ReadFile("NOFIELDS.TXT"), "");
}

// An output name that is the table file itself (by its own name, in other
// letter case, or through a link) is refused before anything is created or
// emptied: the table stays whole.
TEST(Basetext, OutputThatIsTheTableIsRefused) {
  TestDir dir;
  const std::string table = BuildDbf(Customers());
  static const struct {
    const char* what;
    const char* tableFile;
    const char* link;  // made to the table file under this name, when set
    bool hard;
    std::vector<std::string> args;
    const char* output;
  } cases[] = {
      {"the same name", "SAME.TXT", nullptr, false, {"SAME.TXT"}, "SAME.TXT"},
      {"another letter case", "SAME.TXT", nullptr, false, {"same.txt", "-S"}, "same.TXT"},
      {"a symbolic link", "T.DBF", "T.TXT", false, {"T"}, "T.TXT"},
      {"a hard link", "T.DBF", "t.txt", true, {"t.dbf"}, "t.TXT"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string sub = dir.File("case" + std::to_string(n++));
    ASSERT_EQ(mkdir(sub.c_str(), 0777), 0);
    ASSERT_EQ(chdir(sub.c_str()), 0);
    WriteFile(c.tableFile, table);
    if (c.link != nullptr) {
      ASSERT_EQ((c.hard ? link : symlink)(c.tableFile, c.link), 0);
    }
    RunResult r = Basetext(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, kBanner + c.output + " Could Not Be Opened\n");
    EXPECT_EQ(ReadFile(c.tableFile), table);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()),
              c.link != nullptr ? 2 : 1);
  }
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
}

// Only drive C: exists. A name on another drive is never taken for a host
// path: not D:\DATA read from a folder named "D:", not a file "d:DATA.TXT"
// created here.
TEST(Basetext, NamesOnAnotherDrive) {
  TestDir dir;
  mkdir("D:", 0777);
  WriteFile("D:/DATA.DBF", BuildDbf(Customers()));
  WriteFile("DATA.DBF", BuildDbf(Customers()));
  static const struct {
    std::string arg;
    const char* output;
  } cases[] = {{"D:\\DATA", "D:\\DATA.TXT"}, {"d:DATA", "d:DATA.TXT"}, {"e:/DATA.DBF", "e:/DATA.TXT"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    RunResult r = Basetext({c.arg});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, kBanner + c.output + " Could Not Be Opened\n");
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 2);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("D:"), std::filesystem::directory_iterator()), 1);
}

TEST(Basetext, OutputThatCannotBeOpened) {
  TestDir dir;
  WriteFile("T.DBF", BuildDbf(Customers()));
  mkdir("T.TXT", 0777);
  RunResult r = Basetext({"T"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, kBanner + "T.TXT Could Not Be Opened\n");
  r = Basetext({"nodir/T"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, kBanner + "nodir/T.TXT Could Not Be Opened\n");
}

// A header that promises more records than the file holds stops the export
// at the first missing record, keeping the lines already written.
TEST(Basetext, MissingRecordStopsTheExport) {
  TestDir dir;
  DbfSpec s = Customers();
  s.recordCount = 6;
  WriteFile("T.DBF", BuildDbf(s));
  RunResult r = Basetext({"T"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, kBanner + "Processing 6 Records\nError: [Database at EOF]\n");
  EXPECT_EQ(ReadFile("T.TXT"), kCustomerLines);
}

TEST(Basetext, ExistingOutputIsReplacedWhole) {
  TestDir dir;
  WriteFile("T.DBF", BuildDbf(Customers()));
  WriteFile("T.TXT", std::string(5000, 'z'));
  EXPECT_EQ(Basetext({"T"}).status, 0);
  EXPECT_EQ(ReadFile("T.TXT"), kCustomerLines);
}

TEST(Basetext, LineFeedInsideAValueBecomesCrLf) {
  TestDir dir;
  DbfSpec s;
  s.fields = {{"A", 'C', 5, 0}, {"B", 'C', 2, 0}};
  s.records = {{{"x\ny", "\"\""}}};
  WriteFile("T.DBF", BuildDbf(s) + std::string(32, ' '));
  EXPECT_EQ(Basetext({"T"}).status, 0);
  EXPECT_EQ(ReadFile("T.TXT"), "\"x\r\ny\",\"''\"\r\n");
}

TEST(Basetext, FailedWriteIsReported) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  TestDir dir;
  WriteFile("T.DBF", BuildDbf(Customers()));
  ASSERT_EQ(symlink("/dev/full", "T.TXT"), 0);
  RunResult r = Basetext({"T"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, kBanner + "Processing 4 Records\nT.TXT Could Not Be Written\n");
}

// A line longer than the program's row buffer is written whole: 2000
// one-digit numbers with 255 decimals make a line of about 516,000 bytes.
TEST(BasetextWide, LineLongerThanTheRowBuffer) {
  TestDir dir;
  DbfSpec s;
  DbfRecord rec;
  std::string expected;
  for (int i = 0; i < 2000; ++i) {
    s.fields.push_back({"F" + std::to_string(i), 'N', 1, 255});
    rec.values.push_back(std::to_string(i % 10));
    expected += std::to_string(i % 10) + "." + std::string(255, '0');
    expected += i + 1 < 2000 ? "," : "\r\n";
  }
  s.records = {rec, rec};
  expected += expected;
  WriteFile("W.DBF", BuildDbf(s));
  RunResult r = Basetext({"W"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile("W.TXT"), expected);
}

// Output of about 2 MB, whose lines of a few hundred bytes to more than
// 64 KiB, with line feeds inside values, cross the program's and the text
// file's buffer edges at many different places; every byte must arrive.
TEST(BasetextWide, OutputAcrossManyBufferEdges) {
  TestDir dir;
  DbfSpec s;
  for (int i = 0; i < 255; ++i) s.fields.push_back({"C" + std::to_string(i), 'C', 255, 0});
  std::string expected;
  for (int n = 0; n < 40; ++n) {
    DbfRecord rec;
    int filled = n % 3 == 0 ? 3 : 255;  // short lines among the long ones
    for (int i = 0; i < 255; ++i) {
      std::string v;
      if (i < filled) {
        v = std::string(static_cast<std::size_t>(200 + (n * 7 + i) % 55), static_cast<char>('a' + (n + i) % 26));
        v[static_cast<std::size_t>((n + i) % 150)] = '\n';
      }
      rec.values.push_back(v);
      std::string text = v;
      for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.replace(at, 1, "\r\n");
      expected += "\"" + text + "\"" + (i + 1 < 255 ? "," : "\r\n");
    }
    s.records.push_back(rec);
  }
  ASSERT_GT(expected.size(), std::size_t{5} * 256 * 1024);
  WriteFile("BIG.DBF", BuildDbf(s));
  RunResult r = Basetext({"BIG"});
  EXPECT_EQ(r.status, 0);
  std::string got = ReadFile("BIG.TXT");
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);  // compared whole; the sizes above show a mismatch
}

}  // namespace
