// paratext end to end: the real program in a fresh directory on tables
// built by the fixture writer; console text, output bytes and exit status.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/dbfwriter.h"
#include "tests/support/pxwriter.h"
#include "tests/support/testdir.h"

namespace {

const std::string kBanner = "\nExtract Table File To ASCII Text File v1.3\n\n";
const std::string kDone = "100% Completed\n";

// The stem of a file name: "sub/CUST.DB" gives "sub/CUST".
std::string Stem(const std::string& name) { return name.substr(0, name.rfind('.')); }

// A run of the program; the table files it found stay as they were, but
// for a table whose header asks the engine to write it back (and its
// index, whose stamp follows the table's).
RunResult Paratext(const std::vector<std::string>& args) {
  std::map<std::string, std::string> before = InputFilesHere();
  RunResult r = RunProgram(PARATEXT_PATH, args);
  std::map<std::string, std::string> after = InputFilesHere();
  std::set<std::string> written;
  for (const auto& [name, bytes] : before) {
    std::string ext = name.substr(name.rfind('.') + 1);
    if ((ext == "DB" || ext == "db") && PxHeaderAsksForAWrite(bytes)) written.insert(Stem(name));
  }
  for (const auto& [name, bytes] : before) {
    if (written.count(Stem(name)) != 0) continue;
    EXPECT_TRUE(after.count(name) == 1 && after[name] == bytes) << name << " changed by the run";
  }
  return r;
}

// One record of an alpha, a money and a date field: Name A20, Amount $,
// Born D, the three ways a value is written.
PxTableSpec Smith() {
  PxTableSpec t;
  t.fields = {PxAlphaField("Name", 20), PxCurrencyField("Amount"), PxDateField("Born")};
  t.records = {{{PxAlpha("Smith"), PxNumber(1250.5), PxDate(PxDayNumber(1961, 7, 22))}}};
  t.tableName = "CUST.DB";
  return t;
}
const std::string kSmithLine = "\"Smith\",1250.500000,19610722\r\n";

// n records "r1" ... of one alpha field, in 1 KB blocks of 101 records.
PxTableSpec Numbered(int n) {
  PxTableSpec t;
  t.fields = {PxAlphaField("Name", 8), PxShortField("Qty")};
  for (int i = 1; i <= n; ++i) t.records.push_back({{PxAlpha("r" + std::to_string(i)), PxShort(static_cast<std::int16_t>(i))}});
  t.tableName = "CUST.DB";
  t.blockSizeK = 1;
  return t;
}

std::string NumberedLines(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "\"r" + std::to_string(i) + "\"," + std::to_string(i) + ".000000\r\n";
  return s;
}

// Exports `t` written as CUST.DB and gives the output file; the run must
// succeed.
std::string Export(const PxTableSpec& t) {
  WritePxTable("CUST.DB", t);
  RunResult r = Paratext({"CUST"});
  EXPECT_EQ(r.status, 0) << r.console;
  return ReadFile("CUST.TXT");
}

// A table of one field of the given kind, one record per value.
PxTableSpec OneColumn(const PxField& field, const std::vector<PxValue>& values) {
  PxTableSpec t;
  t.fields = {field};
  for (const PxValue& v : values) t.records.push_back({{v}});
  t.tableName = "CUST.DB";
  return t;
}

TEST(Paratext, ExportsARecordLineWithTheListing) {
  TestDir dir;
  WritePxTable("CUST.DB", Smith());
  RunResult r = Paratext({"CUST", "-S"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, kBanner +
                           "Table File Structure :\n"
                           "  1)    A20 Name\n"
                           "  2)      $ Amount\n"
                           "  3)      D Born\n"
                           "Processing 1 Records\n" +
                           kDone);
  EXPECT_EQ(ReadFile("CUST.TXT"), kSmithLine);
}

TEST(Paratext, ArgumentForms) {
  TestDir dir;
  WritePxTable("CUST.DB", Smith());
  static const struct {
    std::vector<std::string> args;
    bool listing;
  } cases[] = {
      {{"CUST"}, false},
      {{"CUST.DB"}, false},
      {{"cust"}, false},
      {{"CUST", "-s"}, false},
      {{"CUST", "x", "-S"}, false},
      {{"CUST", "-S", "extra"}, true},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    unlink("CUST.TXT");
    unlink("cust.TXT");
    RunResult r = Paratext(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.console.find("Table File Structure :\n") != std::string::npos, c.listing);
    EXPECT_EQ(ReadFile(c.args[0] == "cust" ? "cust.TXT" : "CUST.TXT"), kSmithLine);
  }
}

TEST(Paratext, UsageWithoutArguments) {
  TestDir dir;
  RunResult r = Paratext({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, kBanner + "Usage " + PARATEXT_PATH + " <Table File Name> [-S]\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(Paratext, ProgressLines) {
  TestDir dir;
  static const struct {
    int records;
    const char* progress;
  } cases[] = {
      {0, ""},
      {63, ""},
      {64, "100% Completed\r"},
      {128, " 50% Completed\r100% Completed\r"},
      {200, " 32% Completed\r 64% Completed\r 96% Completed\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    PxTableSpec t = Numbered(c.records);
    if (c.records == 0) t.recordsPerBlock = std::vector<int>{0};
    WritePxTable("CUST.DB", t);
    RunResult r = Paratext({"CUST"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.console, kBanner + "Processing " + std::to_string(c.records) + " Records\n" + c.progress + kDone);
    EXPECT_EQ(ReadFile("CUST.TXT"), NumberedLines(1, c.records));
  }
}

TEST(Paratext, OutputNameEndsAtTheFirstDot) {
  TestDir dir;
  std::filesystem::create_directory("MY.DIR");
  WritePxTable("MY.DIR/CUST.DB", Smith());
  WritePxTable("CUST.DB", Smith());
  std::string dos = dir.path().substr(1);
  for (char& ch : dos)
    if (ch == '/') ch = '\\';
  static const struct {
    std::string arg;
    const char* output;
  } cases[] = {
      {"C:\\" + dos + "\\MY.DIR\\CUST.DB", "MY.TXT"},
      {"MY.DIR\\CUST", "MY.TXT"},
      {".\\CUST.DB", ".TXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    unlink(c.output);
    RunResult r = Paratext({c.arg});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ReadFile(c.output), kSmithLine);
  }
}

TEST(Paratext, AlphaValuesTrimmedFromTheFieldWidthAndQuoted) {
  TestDir dir;
  PxTableSpec t;
  t.fields = {PxAlphaField("Full", 5), PxAlphaField("Short", 10), PxField{9, 1, "Flag"},
              PxAlphaField("Text", 12)};
  t.records = {
      {{PxAlpha("AB   "), PxAlpha("AB   "), PxRaw("\x01"), PxAlpha("12\"Pipe")}},
      {{PxBlank(), PxAlpha("     "), PxBlank(), PxAlpha("a, b, \"c\"")}},
      {{PxAlpha("     "), PxAlpha("  x"), PxRaw("\x01"), PxAlpha("two\nlines")}},
  };
  EXPECT_EQ(Export(t),
            "\"AB\",\"AB   \",,\"12'Pipe\"\r\n"
            "\"\",\"     \",,\"a, b, 'c'\"\r\n"
            "\"\",\"  x\",,\"two\r\nlines\"\r\n");
}

// Lines leave in large pieces with their CR LF already in place: over
// many pieces, and with values full of line feeds and quotes, the file
// holds every line whole and in order.
TEST(Paratext, OutputAcrossManyBufferEdges) {
  TestDir dir;
  PxTableSpec t;
  t.fields = {PxAlphaField("Text", 250), PxShortField("Qty")};
  std::string expect;
  for (int i = 1; i <= 4000; ++i) {
    std::string text = "row " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 240), i % 3 ? 'x' : '\n') + "\"";
    t.records.push_back({{PxAlpha(text), PxShort(static_cast<std::int16_t>(i))}});
    std::string file;
    for (char c : text) {
      if (c == '\n') file += '\r';
      file += c == '"' ? '\'' : c;
    }
    expect += "\"" + file + "\"," + std::to_string(i) + ".000000\r\n";
  }
  t.tableName = "CUST.DB";
  WritePxTable("CUST.DB", t);
  RunResult r = Paratext({"CUST"});
  EXPECT_EQ(r.status, 0);
  ASSERT_GT(expect.size(), 2u * 256 * 1024);
  EXPECT_TRUE(ReadFile("CUST.TXT") == expect);
}

TEST(Paratext, NumbersKeepEighteenDigits) {
  TestDir dir;
  // 1000000000000.046875 and 1234567890123456768 (the double nearest
  // 1234567890123456789) have more than 18 digits: the 18th is rounded,
  // the rest become zeros.
  EXPECT_EQ(Export(OneColumn(PxNumberField("Value"),
                             {PxNumber(12.5), PxNumber(0), PxNumber(-0.125), PxNumber(999999999999.5),
                              PxNumber(1e12), PxNumber(1000000000000.046875), PxNumber(123456789012345.671875),
                              PxNumber(1e17 + 16), PxNumber(1e18), PxNumber(1234567890123456789.0),
                              PxNumber(-1234567890123456789.0), PxNumber(1e39), PxNumber(1e40), PxBlank()})),
            "12.500000\r\n"
            "0.000000\r\n"
            "-0.125000\r\n"
            "999999999999.500000\r\n"
            "1000000000000.000000\r\n"
            "1000000000000.046880\r\n"
            "123456789012345.672000\r\n"
            "100000000000000016.000000\r\n"
            "1000000000000000000.000000\r\n"
            "1234567890123456770.000000\r\n"
            "-1234567890123456770.000000\r\n"
            "999999999999999940000000000000000000000.000000\r\n"
            "1.000000e+40\r\n"
            "-NAN\r\n");
}

TEST(Paratext, ShortsAndDates) {
  TestDir dir;
  PxTableSpec t;
  t.fields = {PxShortField("Qty"), PxDateField("When")};
  t.records = {
      {{PxShort(-32767), PxDate(PxDayNumber(1993, 4, 5))}},
      {{PxBlank(), PxBlank()}},  // a blank date writes nothing
      {{PxShort(7), PxDate(PxDayNumber(999, 1, 2))}},
      {{PxShort(0), PxDate(3652060)}},  // beyond 9999: the parts as decoded
      {{PxShort(1), PxDate(-5)}},
  };
  EXPECT_EQ(Export(t),
            "-32767.000000,19930405\r\n"
            "-NAN,\r\n"
            "7.000000,9990102\r\n"
            "0.000000,100000101\r\n"
            "1.000000,\r\n");
}

// A line whose fields could in the worst case outgrow the row buffer is
// gathered field by field: 300 fields, alpha values of two letters beside
// shorts, over a few records and with a last field of each kind.
TEST(Paratext, LinesOfMoreFieldsThanOneReservationHolds) {
  TestDir dir;
  for (int last : {0, 1}) {
    SCOPED_TRACE(last);
    PxTableSpec t;
    const int kFields = 300 + last;
    for (int i = 0; i < kFields; ++i) {
      t.fields.push_back(i % 2 ? PxShortField("S" + std::to_string(i)) : PxAlphaField("A" + std::to_string(i), 2));
    }
    std::string expect;
    for (int r = 0; r < 3; ++r) {
      PxRecord rec;
      std::string line;
      for (int i = 0; i < kFields; ++i) {
        if (i % 2) {
          rec.values.push_back(PxShort(static_cast<std::int16_t>(r * 1000 + i)));
          line += std::to_string(r * 1000 + i) + ".000000";
        } else {
          std::string v = {static_cast<char>('a' + r), static_cast<char>('a' + i % 26)};
          rec.values.push_back(PxAlpha(v));
          line += "\"" + v + "\"";
        }
        line += i + 1 < kFields ? "," : "\r\n";
      }
      t.records.push_back(rec);
      expect += line;
    }
    t.tableName = "CUST.DB";
    EXPECT_TRUE(Export(t) == expect);
  }
}

TEST(Paratext, TableOpenErrorsLeaveTheOutputFile) {
  TestDir dir;
  PxTableSpec bad = Smith();
  bad.fix.recordSize = 7;
  WritePxTable("BAD.DB", bad);
  // Money of 4 bytes and a date of 8: no value of them could be read.
  PxTableSpec oddWidths = Smith();
  oddWidths.fields[1] = PxField{5, 4, "Amount"};
  oddWidths.fields[2] = PxField{2, 8, "Born"};
  WritePxTable("ODDWIDTH.DB", oddWidths);
  PxTableSpec locked = Smith();
  locked.fix.encryption = 0x1234;
  WritePxTable("LOCKED.DB", locked);
  // Keyed tables whose primary index belongs to another version of the
  // table, or is cut short.
  PxTableSpec keyed = Smith();
  keyed.keyFields = 1;
  WritePxTable("STALE.DB", keyed);
  PxIndexSpec stale;
  stale.indexName = "STALE.PX";
  stale.fix.tableVersion = static_cast<std::uint8_t>(PxIndexStamp(keyed) + 1);
  WritePxIndex("STALE.PX", keyed, stale);
  WritePxTable("CUTPX.DB", keyed);
  PxIndexSpec cut;
  cut.indexName = "CUTPX.PX";
  cut.truncateAt = 100;
  WritePxIndex("CUTPX.PX", keyed, cut);
  static const struct {
    const char* arg;
    const char* output;
    const char* message;
  } cases[] = {
      {"MISSING", "MISSING.TXT", "Table was not found"},
      {"BAD", "BAD.TXT", "Table is corrupted"},
      {"ODDWIDTH", "ODDWIDTH.TXT", "Table is corrupted"},
      {"LOCKED", "LOCKED.TXT", "Insufficient password rights"},
      {"TOOLONGNAME", "TOOLONGNAME.TXT", "Table name is invalid"},
      {"STALE", "STALE.TXT", "Primary index is out of date"},
      {"CUTPX", "CUTPX.TXT", "Primary index is corrupted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    RunResult r = Paratext({c.arg, "-S"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, kBanner + "Error: [" + c.message + "]\n");
    EXPECT_TRUE(std::filesystem::exists(c.output));
    EXPECT_EQ(ReadFile(c.output), "");
  }
}

TEST(Paratext, OutputThatCannotBeOpened) {
  TestDir dir;
  WritePxTable("CUST.DB", Smith());
  mkdir("CUST.TXT", 0777);
  RunResult r = Paratext({"CUST"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, kBanner + "CUST.TXT Could Not Be Opened\n");
  r = Paratext({"NODIR\\CUST"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, kBanner + "NODIR\\CUST.TXT Could Not Be Opened\n");
}

TEST(Paratext, FailedWriteIsReported) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  TestDir dir;
  WritePxTable("CUST.DB", Numbered(3));
  ASSERT_EQ(symlink("/dev/full", "CUST.TXT"), 0);
  RunResult r = Paratext({"CUST"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, kBanner + "Processing 3 Records\nCUST.TXT Could Not Be Written\n");
}

// A block in the middle of the chain that cannot be right, or a header
// that counts fewer records than the chain holds: the lines written before
// stay in the file, and the failure is reported.
TEST(Paratext, EngineErrorInsideTheRecordLoop) {
  TestDir dir;
  PxTableSpec badBlock = Numbered(250);
  badBlock.blockFixes = {{2, std::nullopt, std::nullopt, std::int16_t{5}}};
  PxTableSpec undercounted = Numbered(250);
  undercounted.fix.numRecords = 240;
  static const struct {
    const PxTableSpec* table;
    const char* console;
    int lines;
  } cases[] = {
      {&badBlock, "Processing 250 Records\n 25% Completed\r", 101},
      {&undercounted, "Processing 240 Records\n 26% Completed\r 53% Completed\r 80% Completed\r", 240},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    WritePxTable("CUST.DB", *c.table);
    RunResult r = Paratext({"CUST"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, kBanner + c.console + "Error: [Table is corrupted]\n");
    EXPECT_EQ(ReadFile("CUST.TXT"), NumberedLines(1, c.lines));
  }
}

TEST(Paratext, TableWithoutABlockGetsItsFirstBlockWritten) {
  TestDir dir;
  PxTableSpec t = Numbered(0);
  WritePxTable("CUST.DB", t);
  PxLayout layout = PxTableLayout(t);
  ASSERT_EQ(layout.fileBlocks, 0);
  RunResult r = Paratext({"CUST"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, kBanner + "Processing 0 Records\n" + kDone);
  EXPECT_EQ(ReadFile("CUST.TXT"), "");
  std::string file = ReadFile("CUST.DB");
  ASSERT_EQ(file.size(), layout.headerSize + layout.blockSize);
  EXPECT_EQ(file[0x0c], 1);  // fileBlocks
  // The table now reads as an ordinary empty table.
  r = Paratext({"CUST"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile("CUST.DB"), file);
}

// Keyed tables are read along their chain of data blocks like any other;
// the primary index beside them (here a tree of several levels) is only
// checked at open. An empty keyed table writes no line.
TEST(Paratext, KeyedTables) {
  TestDir dir;
  static const struct {
    int records;
    const char* progress;
  } cases[] = {
      {250, " 25% Completed\r 51% Completed\r 76% Completed\r"},
      {0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    // Keyed on Qty, in key order; 25 blocks of 10 under an index of three
    // levels.
    PxTableSpec t;
    t.fields = {PxShortField("Qty"), PxAlphaField("Name", 8)};
    t.keyFields = 1;
    std::string lines;
    for (int i = 1; i <= c.records; ++i) {
      t.records.push_back({{PxShort(static_cast<std::int16_t>(i)), PxAlpha("r" + std::to_string(i))}});
      lines += std::to_string(i) + ".000000,\"r" + std::to_string(i) + "\"\r\n";
    }
    if (c.records > 0) t.recordsPerBlock = std::vector<int>(static_cast<std::size_t>(c.records / 10), 10);
    t.blockSizeK = 1;
    WritePxTable("CUST.DB", t);
    PxIndexSpec index;
    index.indexName = "CUST.PX";
    index.entriesPerBlock = 3;
    WritePxIndex("CUST.PX", t, index);
    if (c.records > 0) {
      ASSERT_EQ(ReadFile("CUST.PX")[0x20], 3) << "index levels";
    }
    RunResult r = Paratext({"CUST", "-S"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.console, kBanner + "Table File Structure :\n  1)      S Qty\n  2)     A8 Name\nProcessing " +
                             std::to_string(c.records) + " Records\n" + c.progress + kDone);
    EXPECT_EQ(ReadFile("CUST.TXT"), lines);
  }
}

TEST(Paratext, ExistingOutputIsReplacedWhole) {
  TestDir dir;
  WritePxTable("CUST.DB", Smith());
  WriteFile("CUST.TXT", std::string(1000, 'x'));
  RunResult r = Paratext({"CUST"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile("CUST.TXT"), kSmithLine);
}

}  // namespace

namespace {

// Makes (and enters) a directory below the test directory whose DOS form
// (no drive, no leading backslash) has exactly `length` characters.
void EnterDirOfDosLength(const TestDir& dir, std::size_t length) {
  std::size_t dosLength = dir.path().size() - 1;
  ASSERT_LT(dosLength + 2, length) << "temporary directory too deep for this test";
  std::string path = dir.path() + "/" + std::string(length - dosLength - 1, 'E');
  std::filesystem::create_directory(path);
  std::filesystem::current_path(path);
}

TEST(Paratext, WorkingDirectoryDeeperThanADosDirectory) {
  static const struct {
    std::size_t length;
    int status;
    const char* tail;
  } cases[] = {
      {62, 0, "Processing 1 Records\n100% Completed\n"},
      {63, 1, "Error: [Invalid directory name]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    TestDir dir;
    EnterDirOfDosLength(dir, c.length);
    WritePxTable("CUST.DB", Smith());
    RunResult r = Paratext({"CUST"});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.console, kBanner + c.tail);
    EXPECT_EQ(ReadFile("CUST.TXT"), c.status == 0 ? kSmithLine : "");
  }
}

}  // namespace
