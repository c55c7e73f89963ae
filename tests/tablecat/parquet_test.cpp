// tablecat -f parquet end to end: its options, the tables it refuses,
// values its columns cannot hold, and outputs of tables that fail. The
// values themselves are read back by DuckDB and a second reader in
// tools/parquet_check.sh.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/dbfwriter.h"
#include "tests/support/testdir.h"

namespace {

// Runs the tablecat program as a child process on small .DBF tables built on the spot, and judges
// it by exit status, output streams and the files it leaves. Tests start with a TestDir, before
// the first relative file name is used; Numbers supplies most of the tables and BuildDbf turns
// them into bytes. Framed checks only the outer frame of a Parquet file, not the values in it.
// OnTerminal takes the place of Tablecat where standard output has to be a terminal.
const std::string kTablecat = TABLECAT_PATH;

FullRun Tablecat(const std::vector<std::string>& args) { return RunFull(kTablecat, args); }

// Cells are given as text, so a test can store what the declared decimals rule out, such as "1.5"
// in SMALL. An empty list gives a table with fields and no records.
DbfSpec Numbers(const std::vector<std::pair<std::string, std::string>>& cells) {
  DbfSpec s;
  s.fields = {{"SMALL", 'N', 5, 0}, {"DEC", 'N', 7, 2}};
  for (const auto& [small, dec] : cells) s.records.push_back({{small, dec}});
  return s;
}

// A Parquet file's frame: the magic at both ends, the footer's length
// before the last one.
bool Framed(const std::string& bytes) {
  // Twelve bytes are the two magics and the length. The size is tested first because the unsigned
  // subtractions here and below would wrap on shorter input.
  if (bytes.size() < 12 || bytes.compare(0, 4, "PAR1") != 0 || bytes.compare(bytes.size() - 4, 4, "PAR1") != 0) {
    return false;
  }
  std::uint32_t footer = 0;
  // The length is little-endian: bytes 2C 01 00 00 give 44 + (1 << 8) = 300. The cast to unsigned
  // char keeps a byte of 0x80 or more from turning negative.
  for (int i = 0; i < 4; ++i) footer |= std::uint32_t{static_cast<unsigned char>(bytes[bytes.size() - 8 + i])} << (8 * i);
  // In a file of 112 bytes the footer can take at most 100.
  return footer > 0 && footer <= bytes.size() - 12;
}

TEST(TablecatParquet, OptionsThatGoWithParquetOnly) {
  TestDir dir;
  WriteFile("T.DBF", BuildDbf(Numbers({{"1", "2.50"}})));
  const struct {
    std::vector<std::string> args;
    int status;
    const char* err;
  } cases[] = {
      {{"--compression", "zstd", "T.DBF"}, 2, "tablecat: --compression is for -f parquet\n"},
      {{"-f", "csv", "--exact-decimals", "T.DBF"}, 2, "tablecat: --exact-decimals is for -f parquet\n"},
      {{"-f", "parquet", "--compression", "lz4", "-o", "x.parquet", "T.DBF"}, 2,
       "tablecat: --compression takes zstd, snappy or none, not 'lz4'\n"},
      {{"-f", "PARQUET", "--compression", "Snappy", "-o", "x.parquet", "T.DBF"}, 0, ""},
      {{"-f", "parquet", "T.DBF", "T.DBF"}, 2,
       "tablecat: -f parquet writes one file a table: for several tables, use -d DIR\n"},
      {{"-f", "parquet", "--compression", "none", "--exact-decimals", "-o", "x.parquet", "T.DBF"}, 0, ""},
  };
  for (const auto& c : cases) {
    // A case that succeeds leaves x.parquet behind, and the refused case after it expects none.
    std::filesystem::remove("x.parquet");
    FullRun r = Tablecat(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[1];
    // Only the start is compared, so further lines may follow the message.
    EXPECT_EQ(r.err.substr(0, std::string(c.err).size()), c.err) << c.args[1];
    EXPECT_EQ(std::filesystem::exists("x.parquet"), c.status == 0) << c.args[1];
    if (c.status == 0) {
      EXPECT_TRUE(Framed(ReadFile("x.parquet"))) << c.args[1];
    }
  }
}

TEST(TablecatParquet, ATableWithoutFieldsIsRefused) {
  TestDir dir;
  DbfSpec none;
  none.records = {{{}}, {{}}};
  WriteFile("NONE.DBF", BuildDbf(none));
  // Once into a named file and once to standard output: the refusal has to come before a single
  // byte is written to either.
  for (std::vector<std::string> out : {std::vector<std::string>{"-o", "none.parquet"}, std::vector<std::string>{}}) {
    std::vector<std::string> args = {"-f", "parquet", "NONE.DBF"};
    args.insert(args.end(), out.begin(), out.end());
    FullRun r = Tablecat(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tablecat: NONE.DBF: a table without fields cannot be stored in Parquet\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists("none.parquet"));
  }
}

// A whole number column holds no fraction and nothing beyond its range; a
// DECIMAL(7,2) no third decimal: such values are null, counted, never
// rounded.
TEST(TablecatParquet, ValuesTheColumnCannotHoldAreCountedNulls) {
  TestDir dir;
  // In SMALL, 1.5 and 2.5 are the two that fail, while 99999 still fits. In DEC, 1.234 and 12.345
  // fail once decimals are exact; -9.99 fits, and the empty cell is a plain null that is not
  // counted.
  WriteFile("T.DBF", BuildDbf(Numbers({{"1.5", "1.234"}, {"99999", "-9.99"}, {"2.5", "12.345"}, {"7", ""}})));
  const struct {
    std::vector<std::string> extra;
    std::string err;
  } cases[] = {
      {{}, "tablecat: T.DBF: 2 values of field SMALL do not fit its Parquet column exactly: written as null, never rounded\n"},
      {{"--exact-decimals"},
       "tablecat: T.DBF: 2 values of field SMALL do not fit its Parquet column exactly: written as null, never rounded\n"
       "tablecat: T.DBF: 2 values of field DEC do not fit its Parquet column exactly: written as null, never rounded\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-f", "parquet", "-o", "t.parquet", "T.DBF"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    FullRun r = Tablecat(args);
    // Values lost to null are a warning and leave the status at 0; -q below silences it.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(Framed(ReadFile("t.parquet")));
  }
  EXPECT_EQ(Tablecat({"-q", "-f", "parquet", "-o", "t.parquet", "T.DBF"}).err, "");
}

TEST(TablecatParquet, AFailingTableLeavesNoFile) {
  TestDir dir;
  WriteFile("A.DBF", BuildDbf(Numbers({{"1", "2.00"}})));
  WriteFile("EMPTY.DBF", BuildDbf(Numbers({})));
  DbfSpec cut = Numbers({{"1", "2.00"}, {"2", "3.00"}});
  cut.recordCount = 9;  // promises records the file does not hold
  WriteFile("B.DBF", BuildDbf(cut));
  // The broken table stands in the middle, so EMPTY.parquet shows that the run goes on after a
  // failure.
  FullRun r = Tablecat({"-f", "parquet", "-d", "out", "A.DBF", "B.DBF", "EMPTY.DBF"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("tablecat: B.DBF: the file ends inside record 3 of the 9"), std::string::npos) << r.err;
  std::vector<std::string> files;
  for (auto& e : std::filesystem::directory_iterator("out")) files.push_back(e.path().filename().string());
  // Directory order is unspecified. Comparing the whole list also catches a partial or temporary
  // file left by B.DBF.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"A.parquet", "EMPTY.parquet"}));
  EXPECT_TRUE(Framed(ReadFile("out/A.parquet")));
  EXPECT_TRUE(Framed(ReadFile("out/EMPTY.parquet")));
  // The same table gives the same bytes, run after run.
  EXPECT_EQ(Tablecat({"-f", "parquet", "A.DBF"}).out, ReadFile("out/A.parquet"));
}

// tablecat run with its standard output on a terminal of its own (a new
// pseudo-terminal), standard error into `err`; its exit status, and in
// *shown what reached the terminal.
int OnTerminal(std::vector<std::string> args, const std::string& err, std::string* shown, std::string* terminal) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  // The other end can be opened only after both grantpt and unlockpt.
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  *terminal = ptsname(master);
  // The word TERMINAL in an argument stands for the device's path, known only now.
  for (std::string& a : args) {
    if (a == "TERMINAL") a = *terminal;
  }
  std::vector<std::string> words = HostCommand(kTablecat, args);
  pid_t pid = fork();
  if (pid == 0) {
    int slave = open(terminal->c_str(), O_RDWR | O_NOCTTY);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(slave, 1);
    dup2(e, 2);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only if execvp fails. _exit skips the exit handlers and stream buffers copied from
    // the test process.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // With the child gone, a blocking read could wait forever; now the loop ends on an error once
  // the terminal is drained.
  fcntl(master, F_SETFL, O_NONBLOCK);
  char buf[256];
  ssize_t n;
  while ((n = read(master, buf, sizeof buf)) > 0) shown->append(buf, static_cast<std::size_t>(n));
  close(master);
  // A child ended by a signal gives -1, which matches no status a test expects.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TablecatParquet, NeverToATerminal) {
  TestDir dir;
  WriteFile("T.DBF", BuildDbf(Numbers({{"1", "2.50"}})));
  const std::string kError =
      "tablecat: -f parquet writes a binary file: name one with -o FILE or -d DIR, or send it to a pipe\n"
      "Try 'tablecat --help' for more information.\n";
  // Standard output by default, by "-", and the terminal's own path given to -o: all three get the
  // same refusal.
  for (std::vector<std::string> args : {std::vector<std::string>{"-f", "parquet", "T.DBF"},
                                        std::vector<std::string>{"-f", "parquet", "-o", "-", "T.DBF"},
                                        std::vector<std::string>{"-f", "parquet", "-o", "TERMINAL", "T.DBF"}}) {
    // Declared afresh for each case, since OnTerminal appends to shown.
    std::string shown, terminal;
    EXPECT_EQ(OnTerminal(args, "err.txt", &shown, &terminal), 2) << args[2];
    EXPECT_EQ(ReadFile("err.txt"), kError) << args[2];
    EXPECT_EQ(shown, "") << args[2];
  }
  // csv still goes to a terminal.
  std::string shown, terminal;
  EXPECT_EQ(OnTerminal({"T.DBF"}, "err.txt", &shown, &terminal), 0);
  // A search, not an equality, because a terminal normally turns each newline into CR LF.
  EXPECT_NE(shown.find("SMALL,DEC"), std::string::npos) << shown;
}

}  // namespace
