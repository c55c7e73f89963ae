// basetext end to end: the real program in a fresh directory; console text,
// output bytes and exit status.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/dbfwriter.h"
#include "tests/support/testdir.h"

namespace {

const std::string kBanner = "\nExtract DBase III+ File To ASCII Text File v1.3\n";

RunResult Basetext(const std::vector<std::string>& args) { return RunProgram(BASETEXT_PATH, args); }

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

TEST(Basetext, TableOpenErrorsLeaveTheOutputFile) {
  TestDir dir;
  std::string good = BuildDbf(Customers());
  DbfSpec empty = Customers();
  empty.records.clear();
  static const struct {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"missing", "", "Database Open Error"},
      {"short header", good.substr(0, 20), "Header Read Error"},
      {"no records, no trailing bytes", BuildDbf(empty), "Structure Read Error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    unlink("T.DBF");
    unlink("T.TXT");
    if (!c.bytes.empty()) WriteFile("T.DBF", c.bytes);
    RunResult r = Basetext({"T"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, kBanner + "Error: [" + c.message + "]\n");
    EXPECT_EQ(ReadFile("T.TXT"), "");
  }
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

// A line longer than the program's row buffer is written whole.
TEST(BasetextWide, LineLongerThanTheRowBuffer) {
  TestDir dir;
  DbfSpec s;
  DbfRecord rec;
  std::string expected;
  for (int i = 0; i < 1100; ++i) {
    s.fields.push_back({"F" + std::to_string(i), i % 2 ? 'C' : 'N', 255, 1});
    std::string v = std::to_string(i);
    rec.values.push_back(i % 2 ? std::string(250, 'x') + v : v);
    expected += i % 2 ? "\"" + std::string(250, 'x') + v + "\"" : v + ".0";
    expected += i + 1 < 1100 ? "," : "\r\n";
  }
  s.records = {rec};
  WriteFile("W.DBF", BuildDbf(s));
  RunResult r = Basetext({"W"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile("W.TXT"), expected);
}

}  // namespace
