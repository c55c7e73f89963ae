// The tablecat program end to end on .DBF tables: the value table, code
// pages, quoting, names, deleted records, outputs and their temporary
// files, several tables at once, read-only inputs, usage errors.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/dbfwriter.h"
#include "tests/support/testdir.h"

namespace {

// Builds small .DBF tables in a fresh working directory, runs the tablecat binary on them as a
// child process, and checks exit status, standard output, standard error and the files left
// behind. Nothing of the converter is called directly, so these tests fix the command line's
// visible contract, down to exact bytes and message wording. The working directory is the shared
// state: a TestDir must exist before the first relative path is written, since both the table
// files and the child process depend on it. Across the tests, status 0 means converted, even with
// warnings, 1 means a table failed, and 2 means the command line was refused.
const std::string kTablecat = TABLECAT_PATH;

FullRun Tablecat(const std::vector<std::string>& args) { return RunFull(kTablecat, args); }

// Makes a one-column table whose cells are given as stored bytes, not as values a writer would
// align or format. The leading blank is the record's deletion mark, meaning a live record. Shorter
// cells are filled with blanks on the right: "ab" in a field of 4 becomes the five bytes " ab  ".
// A number that should be right-aligned must therefore bring its own leading blanks.
DbfSpec OneField(const DbfField& f, const std::vector<std::string>& cells) {
  DbfSpec s;
  s.fields = {f};
  for (const std::string& c : cells) {
    DbfRecord r;
    // The size comparison comes first because the subtraction is unsigned: a cell longer than its
    // field would otherwise ask for an enormous run of blanks. Such a cell is passed on uncut.
    r.raw = " " + c + std::string(static_cast<std::size_t>(f.size) > c.size() ? f.size - c.size() : 0, ' ');
    s.records.push_back(r);
  }
  return s;
}

// The shared sample table. Several expectations depend on its details: "Baker, Sons" needs CSV
// quotes, the third record is deleted and has blank number, date and logical fields, and the five
// names make a header line of 33 bytes. A change here has to be followed through the tests that
// spell out its output.
DbfSpec Customers() {
  DbfSpec s;
  s.fields = {{"CUSTNO", 'N', 6, 0}, {"NAME", 'C', 20, 0}, {"BALANCE", 'N', 10, 2}, {"SINCE", 'D', 8, 0},
              {"ACTIVE", 'L', 1, 0}};
  s.records = {{{"1001", "Acme Tools", "1520.75", "19880314", "T"}},
               {{"1002", "Baker, Sons", "-45.10", "19910102", "F"}},
               {{"1003", "Old", "", "", " "}, true}};
  return s;
}

// Every file under the working directory with its bytes.
std::map<std::string, std::string> Everything() {
  std::map<std::string, std::string> files;
  for (auto& e : std::filesystem::recursive_directory_iterator(".")) {
    std::string name = e.path().lexically_relative(".").string();
    // Folders are entered with a marker instead of bytes, so a run that merely creates an empty
    // folder also makes two snapshots differ.
    files[name] = e.is_regular_file() ? ReadFile(e.path().string()) : std::string("<dir>");
  }
  return files;
}

}  // namespace

// Each row: one field, its stored bytes, what csv and jsonl write, and the
// warning (if any) that the value costs.
TEST(Tablecat, ValueTableOfDbfFields) {
  // The warning column holds only the start of the message, and an empty string there means
  // standard error must stay empty. A value that cannot be read still gives status 0: it becomes
  // an empty CSV cell and a JSON null. An empty text field differs from those, since it stays a
  // string ("") in JSON.
  static const struct {
    const char* what;
    DbfField field;
    const char* stored;
    const char* csv;
    const char* json;
    const char* warning;
  } cases[] = {
      {"text trimmed", {"T", 'C', 8, 0}, "ab  ", "ab", "\"ab\"", ""},
      {"text empty is a string", {"T", 'C', 4, 0}, "", "", "\"\"", ""},
      {"text leading blank kept", {"T", 'C', 6, 0}, " ab", "\" ab\"", "\" ab\"", ""},
      {"text up to its NUL", {"T", 'C', 6, 0}, "ab", "ab", "\"ab\"", ""},
      {"number as stored", {"N", 'N', 10, 2}, "     12.50", "12.50", "12.50", ""},
      {"number plus dropped", {"N", 'N', 6, 0}, "   +17", "17", "17", ""},
      {"number point first", {"N", 'N', 6, 2}, "   .50", "0.50", "0.50", ""},
      {"number point last", {"N", 'N', 6, 0}, "    5.", "5", "5", ""},
      {"float type", {"F", 'F', 12, 4}, "  -3.1416e2 ", "-3.1416e2", "-3.1416e2", ""},
      {"number blank", {"N", 'N', 6, 0}, "      ", "", "null", ""},
      {"number overflow", {"AMOUNT", 'N', 5, 0}, "*****", "", "null",
       "1 value of field AMOUNT is an overflow mark (*****): written as empty"},
      {"number unreadable", {"N", 'N', 6, 0}, " 1.2.3", "", "null", "1 value of field N is not a number"},
      {"date", {"D", 'D', 8, 0}, "19920229", "1992-02-29", "\"1992-02-29\"", ""},
      {"date blank", {"D", 'D', 8, 0}, "        ", "", "null", ""},
      {"date zeros", {"D", 'D', 8, 0}, "00000000", "", "null", ""},
      {"date unreadable", {"D", 'D', 8, 0}, "20231345", "", "null", "1 value of field D is not a date"},
      {"logical T", {"L", 'L', 1, 0}, "T", "true", "true", ""},
      {"logical y", {"L", 'L', 1, 0}, "y", "true", "true", ""},
      {"logical n", {"L", 'L', 1, 0}, "n", "false", "false", ""},
      {"logical F", {"L", 'L', 1, 0}, "F", "false", "false", ""},
      {"logical ?", {"L", 'L', 1, 0}, "?", "", "null", ""},
      {"logical blank", {"L", 'L', 1, 0}, " ", "", "null", ""},
      {"logical unreadable", {"L", 'L', 1, 0}, "x", "", "null", "1 value of field L is not a logical"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestDir dir;
    std::string stored(c.stored);
    // A C string in the table above would end at the NUL, so the five bytes a, b, NUL, c, d are
    // put together here with an explicit length. The row expects "ab": what follows the NUL in the
    // field is dropped.
    if (std::string(c.what) == "text up to its NUL") stored = std::string("ab\0cd", 5);
    WriteFile("T.DBF", BuildDbf(OneField(c.field, {stored})));
    FullRun csv = Tablecat({"T.DBF"});
    EXPECT_EQ(csv.status, 0);
    EXPECT_EQ(csv.out, c.field.name + "\n" + c.csv + "\n");
    FullRun json = Tablecat({"-f", "jsonl", "T.DBF"});
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.out, "{\"" + c.field.name + "\":" + c.json + "}\n");
    if (*c.warning == '\0') {
      EXPECT_EQ(csv.err, "");
    } else {
      // Searching backwards from position 0 can match only at the start, so this is a "begins
      // with" test. The newline count then shows that the one bad value costs exactly one line.
      EXPECT_EQ(csv.err.rfind("tablecat: T.DBF: " + std::string(c.warning), 0), 0u) << csv.err;
      EXPECT_EQ(std::count(csv.err.begin(), csv.err.end(), '\n'), 1);
    }
    // With -q the same table must give no warning, whichever row is being tried.
    EXPECT_EQ(Tablecat({"-q", "T.DBF"}).err, "");
  }
}

TEST(Tablecat, RepeatedWarningsAreCountedOncePerFieldAndKind) {
  TestDir dir;
  // The overflow marks are split up by a good value and followed by a different kind of fault, so
  // the counts must be kept per kind and not per run of equal faults. Five records give five lines
  // after the header, four of them empty: the faulty values lose their content but not their rows.
  DbfSpec s = OneField({"AMOUNT", 'N', 5, 0}, {"*****", "   12", "*****", "*****", "1.2.3"});
  WriteFile("T.DBF", BuildDbf(s));
  FullRun r = Tablecat({"T.DBF"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "AMOUNT\n\n12\n\n\n\n");
  EXPECT_EQ(r.err,
            "tablecat: T.DBF: 3 values of field AMOUNT are overflow marks (*****): written as empty\n"
            "tablecat: T.DBF: 1 value of field AMOUNT is not a number that can be read: written as empty\n");
}

TEST(Tablecat, CsvQuotingAndTsvEscapes) {
  // The two formats protect different things. CSV quotes a value with a comma, quote, line break
  // or leading blank and leaves tabs and backslashes bare. TSV never quotes here: it writes tab,
  // CR and LF as backslash escapes, and so has to double a real backslash, or a stored backslash
  // followed by n would read back as a line break.
  static const struct {
    const char* stored;
    const char* csv;
    const char* tsv;
  } cases[] = {
      {"a,b", "\"a,b\"", "a,b"},
      {"say \"hi\"", "\"say \"\"hi\"\"\"", "say \"hi\""},
      {"two\nlines", "\"two\nlines\"", "two\\nlines"},
      {"cr\rhere", "\"cr\rhere\"", "cr\\rhere"},
      {"tab\there", "tab\there", "tab\\there"},
      {"back\\slash", "back\\slash", "back\\\\slash"},
      {" lead", "\" lead\"", " lead"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    TestDir dir;
    WriteFile("T.DBF", BuildDbf(OneField({"V", 'C', 12, 0}, {c.stored})));
    EXPECT_EQ(Tablecat({"T.DBF"}).out, std::string("V\n") + c.csv + "\n");
    EXPECT_EQ(Tablecat({"-f", "tsv", "T.DBF"}).out, std::string("V\n") + c.tsv + "\n");
  }
  TestDir dir;
  WriteFile("T.DBF", BuildDbf(OneField({"V", 'C', 4, 0}, {"a", "b"})));
  // With the header off, the first output line is already data, and --crlf applies to the last
  // line end as well.
  EXPECT_EQ(Tablecat({"--no-header", "--crlf", "T.DBF"}).out, "a\r\nb\r\n");
}

// Quoting is decided many bytes at a time: each of the four bytes that
// call for quotes, at every place of values short and long (one piece,
// pieces that overlap, several), quotes it (a double quote doubled), and a
// value of none is left bare.
TEST(Tablecat, CsvQuotingFoundAtEveryPlaceOfAValue) {
  // One table per width keeps the number of processes small: width 5 gives 2 + 4 * 5 = 22 records,
  // all checked in a single comparison. The field is exactly as wide as the values, so no padding
  // is there to be trimmed.
  for (std::size_t width : {5, 8, 13, 16, 23, 40}) {
    SCOPED_TRACE(width);
    // Bare, and every byte a double quote.
    std::vector<std::string> stored = {std::string(width, 'x'), std::string(width, '"')};
    // Each stored quote is doubled and the value is enclosed in one more pair. For width 5 the
    // second record is therefore 12 quotes in a row.
    std::string expected = "V\n" + stored[0] + "\n\"" + std::string(2 * width, '"') + "\"\n";
    for (char special : {',', '"', '\r', '\n'}) {
      for (std::size_t at = 0; at < width; ++at) {
        std::string v(width, 'x');
        v[at] = special;
        stored.push_back(v);
        // Only the double quote changes inside the value. With width 5 and place 2, xx"xx is
        // expected as xx""xx between quotes, while a comma, CR or LF keeps its single byte.
        std::string quoted = special == '"' ? v.substr(0, at) + "\"\"" + v.substr(at + 1) : v;
        expected += "\"" + quoted + "\"\n";
      }
    }
    TestDir dir;
    WriteFile("T.DBF", BuildDbf(OneField({"V", 'C', static_cast<int>(width), 0}, stored)));
    EXPECT_EQ(Tablecat({"T.DBF"}).out, expected);
  }
}

// Checks where the code page comes from, in rising order of precedence: the header's language
// driver byte, a .cpg file beside the table, then -e. One value holding the 128 bytes from 0x80 to
// 0xFF shows the decoding, and --schema shows which source was used.
TEST(Tablecat, CodePageRules) {
  std::string high;
  for (int b = 0x80; b <= 0xFF; ++b) high += static_cast<char>(b);
  // In UTF-8: cp437 0x80 is C-cedilla, 0xFF no-break space; cp1252 0x80 is
  // the euro sign, 0x81 not defined; cp850 0x9B is o-slash.
  static const struct {
    const char* what;
    std::uint8_t ldid;
    const char* cpg;  // nullptr: none
    std::vector<std::string> extra;
    const char* name;
    const char* from;
    const char* first;  // the UTF-8 of byte 0x80
    int undefined;
  } cases[] = {
      {"language driver cp437", 0x01, nullptr, {}, "cp437", "language driver 0x01", "\xC3\x87", 0},
      {"language driver", 0x57, nullptr, {}, "cp1252", "language driver 0x57", "\xE2\x82\xAC", 5},
      {"language driver cp866", 0x65, nullptr, {}, "cp866", "language driver 0x65", "\xD0\x90", 0},
      {".cpg over the driver", 0x65, " 1252\r\n", {}, "cp1252", ".cpg", "\xE2\x82\xAC", 5},
      {"-e over everything", 0x57, "1252", {"-e", "CP850"}, "cp850", "-e", "\xC3\x87", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestDir dir;
    std::string bytes = BuildDbf(OneField({"V", 'C', 128, 0}, {high}));
    // Byte 29 of the header is the language driver; it is set directly in the finished file image.
    bytes[29] = static_cast<char>(c.ldid);
    WriteFile("T.DBF", bytes);
    // The extension's case differs on purpose from that of T.DBF, so the companion file has to be
    // found without regard to case. One row also surrounds the page number with a blank and a line
    // end, which must be ignored.
    if (c.cpg != nullptr) WriteFile("T.Cpg", c.cpg);
    std::vector<std::string> args = c.extra;
    args.push_back("T.DBF");
    FullRun r = Tablecat(args);
    EXPECT_EQ(r.status, 0);
    std::string value = r.out.substr(2);  // after "V\n"
    EXPECT_EQ(value.rfind(c.first, 0), 0u);
    std::size_t chars = 0;
    // Counts characters rather than bytes by skipping UTF-8 continuation bytes, those of the form
    // 10xxxxxx. A byte the page does not define must still yield one character, so the total is
    // the same for all rows.
    for (unsigned char ch : value) chars += (ch & 0xC0) != 0x80;
    EXPECT_EQ(chars, 129u);  // 128 characters and the line end
    if (c.undefined == 0) {
      EXPECT_EQ(r.err, "");
    } else {
      // The page name is fixed in this text because the rows with undefined bytes are both cp1252.
      // A further row with undefined bytes in another page would need the name taken from the row.
      EXPECT_NE(r.err.find(std::to_string(c.undefined) + " bytes of field V are not defined in cp1252"), std::string::npos)
          << r.err;
      // These three bytes are U+FFFD, the replacement character, which stands in for an undefined
      // byte in the output.
      EXPECT_NE(value.find("\xEF\xBF\xBD"), std::string::npos);
    }
    // The same arguments are run again with --schema in front, so -e and the .cpg file act on both
    // runs alike. This is what tells cp850 from cp437 in the last row, as both decode 0x80 to the
    // same letter.
    args.insert(args.begin(), "--schema");
    FullRun schema = Tablecat(args);
    EXPECT_NE(schema.out.find(std::string("\"codepage\":{\"name\":\"") + c.name + "\",\"from\":\"" + c.from + "\"}"),
              std::string::npos)
        << schema.out;
  }
  TestDir dir;
  WriteFile("T.DBF", BuildDbf(OneField({"V", 'C', 4, 0}, {"\xE9"})));
  // With raw the byte passes through undecoded, although 0xE9 followed by a line end is not valid
  // UTF-8.
  EXPECT_EQ(Tablecat({"-e", "raw", "T.DBF"}).out, "V\n\xE9\n");
  FullRun unknown = Tablecat({"-e", "klingon", "T.DBF"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
}

TEST(Tablecat, RepeatedFieldNamesGetSuffixes) {
  TestDir dir;
  DbfSpec s;
  // The second name clashes with the first only when case is ignored, and it keeps its own
  // spelling before the suffix. The nameless third field is called after its position. JSON needs
  // this as much as CSV does, since repeated keys in an object would hide values from many
  // readers.
  s.fields = {{"NAME", 'C', 2, 0}, {"name", 'C', 2, 0}, {"", 'C', 2, 0}};
  s.records = {{{"a", "b", "c"}}};
  WriteFile("T.DBF", BuildDbf(s));
  EXPECT_EQ(Tablecat({"T.DBF"}).out, "NAME,name_2,field_3\na,b,c\n");
  EXPECT_EQ(Tablecat({"-f", "jsonl", "T.DBF"}).out, "{\"NAME\":\"a\",\"name_2\":\"b\",\"field_3\":\"c\"}\n");
}

TEST(Tablecat, DeletedRecords) {
  TestDir dir;
  WriteFile("T.DBF", BuildDbf(Customers()));
  std::string head = "CUSTNO,NAME,BALANCE,SINCE,ACTIVE\n";
  std::string live = "1001,Acme Tools,1520.75,1988-03-14,true\n1002,\"Baker, Sons\",-45.10,1991-01-02,false\n";
  EXPECT_EQ(Tablecat({"T.DBF"}).out, head + live);
  EXPECT_EQ(Tablecat({"--deleted", "skip", "T.DBF"}).out, head + live);
  // keep writes the deleted record with nothing to tell it from a live one, while mark below puts
  // a _deleted column in front of all rows. This call also covers the form of the option with an
  // equals sign.
  EXPECT_EQ(Tablecat({"--deleted=keep", "T.DBF"}).out, head + live + "1003,Old,,,\n");
  EXPECT_EQ(Tablecat({"--deleted", "mark", "T.DBF"}).out,
            "_deleted," + head + "false,1001,Acme Tools,1520.75,1988-03-14,true\n"
            "false,1002,\"Baker, Sons\",-45.10,1991-01-02,false\ntrue,1003,Old,,,\n");
}

TEST(Tablecat, SchemaDescribesTheFields) {
  TestDir dir;
  WriteFile("T.DBF", BuildDbf(Customers()));
  FullRun r = Tablecat({"--schema", "T.DBF"});
  EXPECT_EQ(r.status, 0);
  // The record count is 3 although one record is deleted: the schema reports what the table holds,
  // not what a default conversion would write. The whole line is compared, so a new key or a
  // changed key order shows up here.
  EXPECT_EQ(r.out,
            "{\"table\":\"T\",\"file\":\"T.DBF\",\"format\":\"dbf\",\"version\":\"dBase III+ (0x03)\",\"records\":3,"
            "\"codepage\":{\"name\":\"cp437\",\"from\":\"default\"},\"fields\":["
            "{\"name\":\"CUSTNO\",\"type\":\"N\",\"width\":6,\"decimals\":0,\"key\":false},"
            "{\"name\":\"NAME\",\"type\":\"C\",\"width\":20,\"decimals\":0,\"key\":false},"
            "{\"name\":\"BALANCE\",\"type\":\"N\",\"width\":10,\"decimals\":2,\"key\":false},"
            "{\"name\":\"SINCE\",\"type\":\"D\",\"width\":8,\"decimals\":0,\"key\":false},"
            "{\"name\":\"ACTIVE\",\"type\":\"L\",\"width\":1,\"decimals\":0,\"key\":false}]}\n");
}

TEST(Tablecat, OutputFilesAndFolders) {
  TestDir dir;
  WriteFile("CUSTOMER.DBF", BuildDbf(Customers()));
  WriteFile("my table.v2.dbf", BuildDbf(OneField({"V", 'C', 2, 0}, {"x"})));
  std::string csv = Tablecat({"CUSTOMER.DBF"}).out;
  // Neither out nor out/new exists yet, so -d has to create the whole path. Of "my table.v2.dbf"
  // only the last extension is replaced, which keeps the inner dot in the output's name.
  FullRun r = Tablecat({"-d", "out/new", "CUSTOMER.DBF", "my table.v2.dbf"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("out/new/CUSTOMER.csv"), csv);
  EXPECT_EQ(ReadFile("out/new/my table.v2.csv"), "V\nx\n");
  EXPECT_EQ(Tablecat({"-f", "dos", "-d", "out", "CUSTOMER.DBF"}).status, 0);
  EXPECT_TRUE(std::filesystem::exists("out/CUSTOMER.TXT"));
  EXPECT_EQ(Tablecat({"-f", "jsonl", "-o", "one.jsonl", "CUSTOMER.DBF"}).status, 0);
  EXPECT_EQ(ReadFile("one.jsonl"), Tablecat({"-f", "jsonl", "CUSTOMER.DBF"}).out);
  EXPECT_EQ(Tablecat({"-o", "-", "CUSTOMER.DBF"}).out, csv);
  // Only the outputs and the tables: no temporary file is left.
  std::size_t files = 0;
  for (auto& e : std::filesystem::recursive_directory_iterator(".")) files += e.is_regular_file();
  // The six are the two tables, two CSV files in out/new, out/CUSTOMER.TXT and one.jsonl. The runs
  // to standard output add none.
  EXPECT_EQ(files, 6u);
}

// A FIFO or device named with -o is written through and stays what it is:
// a temporary file renamed over it would destroy it (-o /dev/null as root).
TEST(Tablecat, AnOutputThatIsNoRegularFileIsWrittenThrough) {
  TestDir dir;
  WriteFile("CUSTOMER.DBF", BuildDbf(Customers()));
  ASSERT_EQ(mkfifo("out.fifo", 0644), 0);
  // Open for reading first, so that the program's open for writing finds a
  // reader; the output is smaller than the pipe's buffer.
  int reader = open("out.fifo", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  FullRun r = Tablecat({"-o", "out.fifo", "CUSTOMER.DBF"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string got;
  char buf[4096];
  // The program has ended by now, so no writer holds the pipe: read gives the buffered bytes and
  // then 0, which ends the loop. The reader has to stay open until this point, because a FIFO's
  // contents are lost once both ends are closed.
  for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  close(reader);
  EXPECT_EQ(got, Tablecat({"CUSTOMER.DBF"}).out);
  struct stat st;
  // lstat looks at the directory entry itself, so a symbolic link put in the FIFO's place would
  // not pass for it.
  ASSERT_EQ(lstat("out.fifo", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  std::size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(".")) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);  // the table alone: no temporary file left
}

// One bad table must neither stop the others nor spoil its own earlier output. The failing ones
// stand between A and C, so C shows that work goes on after a failure, and the status is 1
// although two tables were converted.
TEST(Tablecat, AFailingTableAmongOthers) {
  TestDir dir;
  WriteFile("A.DBF", BuildDbf(Customers()));
  WriteFile("C.DBF", BuildDbf(OneField({"V", 'C', 2, 0}, {"c"})));
  DbfSpec cut = Customers();
  cut.recordCount = 9;  // promises records the file does not hold
  WriteFile("B.DBF", BuildDbf(cut));
  WriteFile("NOTES.DBF", "just some text, no table\n");
  std::filesystem::create_directories("out");
  WriteFile("out/B.csv", "earlier output\n");
  // The same demands hold with one worker and with several. The messages are searched for one by
  // one, so their order on standard error is left open.
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    // The good outputs of the previous round are removed, so that finding them again proves this
    // round wrote them. B.csv stays, because its survival is what is being tested.
    std::filesystem::remove("out/A.csv");
    std::filesystem::remove("out/C.csv");
    FullRun r = Tablecat({"-j", jobs, "-d", "out", "A.DBF", "B.DBF", "NOTES.DBF", "MISSING.DBF", "C.DBF"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadFile("out/A.csv"), Tablecat({"A.DBF"}).out);
    EXPECT_EQ(ReadFile("out/C.csv"), "V\nc\n");
    EXPECT_EQ(ReadFile("out/B.csv"), "earlier output\n");
    EXPECT_NE(r.err.find("tablecat: B.DBF: the file ends inside record 4 of the 9"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tablecat: NOTES.DBF: not a table this program reads\n"), std::string::npos);
    EXPECT_NE(r.err.find("tablecat: MISSING.DBF: cannot be opened: no such file\n"), std::string::npos);
    std::size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator("out")) files += e.is_regular_file();
    EXPECT_EQ(files, 3u);  // A, B (the earlier one), C: no temporary file
  }
  // One table to -o: the earlier file stays when the table fails.
  WriteFile("keep.csv", "earlier\n");
  EXPECT_EQ(Tablecat({"-o", "keep.csv", "B.DBF"}).status, 1);
  EXPECT_EQ(ReadFile("keep.csv"), "earlier\n");
}

TEST(Tablecat, ManyTablesAtOnceGiveWhatOneAtATimeGives) {
  TestDir dir;
  std::vector<std::string> args = {"-j", "3", "-d", "par"};
  std::vector<std::string> serial = {"-j", "1", "-d", "ser"};
  for (int i = 0; i < 8; ++i) {
    DbfSpec s = Customers();
    // Gives each table a different first customer number, so an output that got another table's
    // rows would be noticed.
    s.records[0].values[0] = std::to_string(i);
    std::string name = "T" + std::to_string(i) + ".DBF";
    WriteFile(name, BuildDbf(s));
    args.push_back(name);
    serial.push_back(name);
  }
  EXPECT_EQ(Tablecat(args).status, 0);
  EXPECT_EQ(Tablecat(serial).status, 0);
  for (int i = 0; i < 8; ++i) {
    std::string out = "/T" + std::to_string(i) + ".csv";
    EXPECT_EQ(ReadFile("par" + out), ReadFile("ser" + out));
    EXPECT_NE(ReadFile("par" + out).find("\n" + std::to_string(i) + ",Acme"), std::string::npos);
  }
  // To standard output, in the order given.
  FullRun both = Tablecat({"-j", "4", "--no-header", "T1.DBF", "T0.DBF"});
  // 33 is the length of the header line with its line end, cut off to match --no-header. T1 is
  // named before T0, so output in name order, or in order of completion when T0 ends first, would
  // fail.
  EXPECT_EQ(both.out, ReadFile("ser/T1.csv").substr(33) + ReadFile("ser/T0.csv").substr(33));
}

TEST(Tablecat, InputsAreOnlyReadAndMayBeReadOnly) {
  TestDir dir;
  std::filesystem::create_directories("ro");
  // With the extension ".dbf" the 36 letters make a file name of 40 characters.
  std::string forty(36, 'n');
  std::vector<std::string> names = {"ro/CUSTOMER.DBF", "ro/with spaces in it.dbf", "ro/" + forty + ".dbf",
                                    "ro/several.dots.in.it.DBF"};
  for (const std::string& n : names) WriteFile(n, BuildDbf(Customers()));
  WriteFile("ro/customer.cpg", "1252\n");
  std::filesystem::create_symlink("ro/CUSTOMER.DBF", "link.dbf");
  // The modes are changed last, since nothing more can be created in the folder once it is closed
  // to writing. Besides the tables, the folder itself is read-only, so a run that needs a
  // temporary file beside its input fails. A superuser is not held back by these modes; for that
  // case the comparison of the files' bytes below still counts.
  for (const std::string& n : names) chmod(n.c_str(), 0444);
  chmod("ro", 0555);
  auto before = InputFilesHere();
  // The run through the symbolic link supplies the expected text for all names: the CSV output
  // carries no file name, so the four copies must give identical bytes.
  std::string expected = Tablecat({"link.dbf"}).out;
  ASSERT_NE(expected.find("Acme"), std::string::npos);
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    for (const char* format : {"csv", "tsv", "jsonl", "dos"}) {
      FullRun r = Tablecat({"-f", format, "-d", "out", n});
      EXPECT_EQ(r.status, 0) << r.err;
    }
    EXPECT_EQ(Tablecat({n}).out, expected);
    EXPECT_EQ(Tablecat({"--schema", n}).status, 0);
  }
  // The converted files lie under the current directory too and would count as differences, so
  // they go before the comparison.
  std::filesystem::remove_all("out");
  EXPECT_EQ(InputFilesHere(), before);
  // Entries can be removed from a folder only while it is writable, so the mode is put back before
  // the test directory is cleaned up.
  chmod("ro", 0755);
}

// A refused command line must leave no trace: no output file, no new folder, no database, and no
// changed input.
TEST(Tablecat, UsageErrorsChangeNothing) {
  TestDir dir;
  WriteFile("A.DBF", BuildDbf(Customers()));
  std::filesystem::create_directories("sub");
  WriteFile("sub/A.DBF", BuildDbf(Customers()));
  auto before = Everything();
  // Beside unknown values and options that do not go together, the rows cover clashes between
  // files: an output or database that is itself an input, and two tables that would get the same
  // name, as A.DBF and sub/A.DBF both become newdir/A.csv. For --sqlite, names that differ only in
  // case clash as well. The lone -d lacks its value, and the empty row names no table.
  static const std::vector<std::vector<std::string>> cases = {
      {},
      {"--format", "xml", "A.DBF"},
      {"-f", "sql", "--dialect", "mysql", "A.DBF"},
      {"--replace", "A.DBF"},
      {"--sqlite", "x.db", "-f", "csv", "A.DBF"},
      {"--sqlite", "x.db", "-d", "newdir", "A.DBF"},
      {"--sqlite", "x.db", "--schema", "A.DBF"},
      {"--sqlite", "x.db", "--dialect", "sqlite", "A.DBF"},
      {"--sqlite", "x.db", "--no-header", "A.DBF"},
      {"--sqlite=", "A.DBF"},
      {"--sqlite", "A.DBF", "A.DBF"},
      {"--sqlite", "x.db", "A.DBF", "sub/A.DBF"},
      {"--sqlite", "x.db", "A.DBF", "sub/a.dbf"},
      {"--dialect", "postgres", "A.DBF"},
      {"-f", "jsonl", "--replace", "A.DBF"},
      {"-f", "sql", "--schema", "--replace", "A.DBF"},
      {"--inserts", "A.DBF"},
      {"-f", "sql", "--dialect", "sqlite", "--inserts", "A.DBF"},
      {"--sqlite", "x.db", "--inserts", "A.DBF"},
      {"--postgres", "dbname=x", "--inserts", "A.DBF"},
      {"--keep-case", "A.DBF"},
      {"-f", "sql", "--dialect", "sqlite", "--keep-case", "A.DBF"},
      {"--sqlite", "x.db", "--keep-case", "A.DBF"},
      {"--postgres=", "A.DBF"},
      {"--postgres", "dbname=x", "-f", "sql", "A.DBF"},
      {"--postgres", "dbname=x", "-o", "x.sql", "A.DBF"},
      {"--postgres", "dbname=x", "-d", "newdir", "A.DBF"},
      {"--postgres", "dbname=x", "--schema", "A.DBF"},
      {"--postgres", "dbname=x", "--dialect", "postgres", "A.DBF"},
      {"--postgres", "dbname=x", "--crlf", "A.DBF"},
      {"--postgres", "dbname=x", "--sqlite", "x.db", "A.DBF"},
      {"-f", "sql", "--schema", "--dialect", "sqlite", "A.DBF"},
      {"--bogus", "A.DBF"},
      {"-o", "x.csv", "A.DBF", "sub/A.DBF"},
      {"-d", "newdir", "A.DBF", "sub/A.DBF"},
      {"-o", "A.DBF", "A.DBF"},
      {"-o", "x.csv", "-d", "newdir", "A.DBF"},
      {"-j", "0", "A.DBF"},
      {"-j", "many", "A.DBF"},
      {"--deleted", "hide", "A.DBF"},
      {"-f", "dos", "--deleted", "skip", "A.DBF"},
      {"-f", "dos", "--no-memo", "A.DBF"},
      {"-f", "jsonl", "--no-header", "A.DBF"},
      {"-e", "no-such-page", "A.DBF"},
      {"-d"},
  };
  for (const auto& args : cases) {
    std::string joined;
    for (const std::string& a : args) joined += a + " ";
    SCOPED_TRACE(joined);
    FullRun r = Tablecat(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("tablecat: ", 0), 0u);
    EXPECT_NE(r.err.find("Try 'tablecat --help'"), std::string::npos);
    // Refused for what it asks, not for an option this program lacks.
    if (args.empty() || args[0] != "--bogus") {
      EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << r.err;
    }
    // Compared after every row against the one snapshot taken at the start, so the trace names the
    // first command line that changed something.
    EXPECT_EQ(Everything(), before);
  }
}

TEST(Tablecat, HelpAndVersion) {
  FullRun help = Tablecat({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: tablecat [OPTION]... TABLE...\n", 0), 0u);
  EXPECT_NE(help.out.find("--deleted MODE"), std::string::npos);
  EXPECT_NE(help.out.find("--no-memo"), std::string::npos);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(Tablecat({"-h"}).out, help.out);
  FullRun version = Tablecat({"--version"});
  EXPECT_EQ(version.status, 0);
  // The version is matched exactly, so raising the program's version means changing this line too.
  EXPECT_EQ(version.out, "tablecat 1.3\n");
}

TEST(Tablecat, FailedWriteIsReported) {
  // Writes to /dev/full fail with "no space left on device", which gives a full disk without
  // filling one. Systems that lack the device skip the test.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  TestDir dir;
  WriteFile("A.DBF", BuildDbf(Customers()));
  // /dev/full's folder takes no temporary file: standard output it is.
  pid_t pid = fork();
  // The child is set up by hand because standard output has to be the device itself, whereas
  // RunFull collects it. The working directory is inherited, so err.txt lands in the test
  // directory.
  if (pid == 0) {
    int fd = open("/dev/full", O_WRONLY);
    dup2(fd, 1);
    int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    std::vector<std::string> words = HostCommand(kTablecat, {"A.DBF"});
    std::vector<char*> argv;
    // execvp wants a null-terminated array of writable pointers. They point into the strings of
    // words, which therefore must stay unchanged until the call.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only if the program could not be started. _exit ends the child without running the
    // test program's own exit handlers or flushing its copied buffers, and 127 cannot be mistaken
    // for the expected 1.
    _exit(127);
  }
  int status = 0;
  // Waiting for the child also makes sure that err.txt is complete before it is read.
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(ReadFile("err.txt"),
            "tablecat: A.DBF: standard output could not be written (is the disk full?): the table was not converted\n");
}
