// Where tablecat's outputs go: never over a table or a file beside it that
// belongs to it, through links and descriptors rather than over them, with
// no temporary file left even by a kill, with legal names of any length,
// keeping a replaced file's permissions, and saying why a folder cannot be
// made.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/dbfwriter.h"
#include "tests/support/famwriter.h"
#include "tests/support/pxwriter.h"
#include "tests/support/testdir.h"

namespace fs = std::filesystem;

namespace {

const std::string kTablecat = TABLECAT_PATH;

FullRun Tablecat(const std::vector<std::string>& args) { return RunFull(kTablecat, args); }

DbfSpec Small() {
  DbfSpec s;
  s.fields = {{"NAME", 'C', 10, 0}};
  s.records = {{{"one"}}, {{"two"}}};
  return s;
}

// Every name under the working directory: a link by its target, a file by
// its bytes, so that a link replaced by a file shows.
std::map<std::string, std::string> Snapshot() {
  std::map<std::string, std::string> names;
  for (auto& e : fs::recursive_directory_iterator(".")) {
    std::string name = e.path().lexically_relative(".").string();
    if (e.is_symlink()) {
      names[name] = "-> " + fs::read_symlink(e.path()).string();
    } else {
      names[name] = e.is_regular_file() ? ReadFile(e.path().string()) : std::string("<dir>");
    }
  }
  return names;
}

// The names whose entry differs between two snapshots.
std::string Changed(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
  std::string names;
  for (const auto& [name, what] : after) {
    auto it = before.find(name);
    if (it == before.end() || it->second != what) names += name + " ";
  }
  for (const auto& [name, what] : before) names += after.count(name) ? "" : name + " (gone) ";
  return names;
}

std::size_t EntriesIn(const std::string& folder) {
  std::size_t n = 0;
  for (auto& e : fs::directory_iterator(folder)) n += e.exists() || e.is_symlink();
  return n;
}

std::string Quoted(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// `tablecat args` run by the shell with its standard output redirected as
// `redirect` says (for example "> out.csv").
int ThroughShell(const std::vector<std::string>& args, const std::string& redirect) {
  std::string line = "exec";
  for (const std::string& w : HostCommand(kTablecat, args)) line += " " + Quoted(w);
  return RunFull("/bin/sh", {"-c", line + " " + redirect}).status;
}

}  // namespace

// An input's companions, found in any letter case, existing or not yet,
// named directly, through a link or through a linked folder: refused
// before anything is read or written.
TEST(TablecatOutputs, NoOutputOverATableOrItsCompanions) {
  TestDir dir;
  FamSpec fox;
  fox.version = 0xF5;
  fox.fields = {{"NOTE", 'M', 10, 0}};
  MemoFile fpt = BuildFpt(64, {{1, "a memo"}});
  fox.records = {{{MemoDigits(fpt.blocks[0])}}};
  WriteFile("MEMO.DBF", BuildFam(fox));
  WriteFile("MEMO.FPT", fpt.bytes);
  WriteFile("MEMO.cpg", "1252\n");
  FamSpec dbt;
  dbt.version = 0x83;
  dbt.fields = {{"NOTE", 'M', 10, 0}};
  MemoFile d3 = BuildDbt3({"a memo"});
  dbt.records = {{{MemoDigits(d3.blocks[0])}}};
  WriteFile("t.dbf", BuildFam(dbt));
  WriteFile("T.DBT", d3.bytes);
  PxTableSpec keyed;
  keyed.fields = {PxAlphaField("CODE", 4)};
  keyed.keyFields = 1;
  keyed.records = {{{PxAlpha("A1")}}};
  keyed.tableName = "KEYED.DB";
  WritePxTable("KEYED.DB", keyed);
  PxIndexSpec index;
  index.indexName = "KEYED.PX";
  WritePxIndex("KEYED.PX", keyed, index);
  WriteFile("PLAIN.DBF", BuildDbf(Small()));
  fs::create_symlink("MEMO.FPT", "memolink");
  fs::create_symlink("PLAIN.DBF", "inlink");
  fs::create_symlink(".", "here");
  fs::create_directories("out");
  fs::create_symlink("../MEMO.FPT", "out/MEMO.csv");
  fs::create_symlink("../MEMO.cpg", "out/MEMO.TXT");
  fs::create_directories("into");
  fs::create_symlink("../t.DBT", "into/t.csv");  // a dangling link to a memo name
  auto before = Snapshot();
  static const std::vector<std::vector<std::string>> cases = {
      {"-o", "MEMO.FPT", "MEMO.DBF"},
      {"-o", "memo.fpt", "MEMO.DBF"},
      {"-o", "MEMO.cpg", "MEMO.DBF"},
      {"-o", "MEMO.CPG", "MEMO.DBF"},
      {"-o", "T.DBT", "t.dbf"},
      {"-o", "t.dbt", "t.dbf"},
      {"-o", "KEYED.PX", "KEYED.DB"},
      {"-o", "Keyed.px", "KEYED.DB"},
      {"-o", "PLAIN.DBT", "PLAIN.DBF"},  // a memo file it would find later
      {"-o", "plain.fpt", "PLAIN.DBF"},
      {"-o", "memolink", "MEMO.DBF"},
      {"-o", "inlink", "PLAIN.DBF"},
      {"-o", "here/MEMO.FPT", "MEMO.DBF"},
      {"-o", "out/MEMO.csv", "MEMO.DBF"},
      {"-d", "out", "MEMO.DBF"},
      {"-d", "out", "PLAIN.DBF", "MEMO.DBF"},
      {"-d", "into", "t.dbf"},
      {"-f", "dos", "-d", "out", "-j", "2", "PLAIN.DBF", "MEMO.DBF"},
  };
  for (const auto& args : cases) {
    std::string joined;
    for (const std::string& a : args) joined += a + " ";
    SCOPED_TRACE(joined);
    FullRun r = Tablecat(args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(" would replace "), std::string::npos) << r.err;
    EXPECT_EQ(Changed(before, Snapshot()), "");
  }
  // A name that only looks like a companion of another table is free.
  EXPECT_EQ(Tablecat({"-o", "MEMO.DBT.csv", "MEMO.DBF"}).status, 0);
  EXPECT_EQ(Tablecat({"-o", "PLAIN.FPT", "MEMO.DBF"}).status, 0);
}

// A link to a descriptor is written through that descriptor, so that what
// the shell opened (emptied by >, appended to by >>) gets the output and
// the link stays; a link to a regular file stays a link to the new output.
TEST(TablecatOutputs, LinksAreWrittenThroughNeverReplaced) {
  TestDir dir;
  WriteFile("T.DBF", BuildDbf(Small()));
  std::string csv = Tablecat({"T.DBF"}).out;
  ASSERT_EQ(csv, "NAME\none\ntwo\n");
  static const struct {
    const char* target;
    const char* redirect;
    const char* earlier;
  } cases[] = {
      {"/proc/self/fd/1", "> out.csv", ""},
      {"/proc/self/fd/1", ">> out.csv", "earlier\n"},
      {"/dev/fd/1", "> out.csv", ""},
      {"/dev/fd/1", ">> out.csv", "earlier\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " + c.redirect);
    fs::remove("link");
    fs::create_symlink(c.target, "link");
    WriteFile("out.csv", c.earlier);
    EXPECT_EQ(ThroughShell({"-o", "link", "T.DBF"}, c.redirect), 0);
    EXPECT_EQ(ReadFile("out.csv"), c.earlier + csv);
    EXPECT_TRUE(fs::is_symlink("link"));
    EXPECT_EQ(EntriesIn("."), 3u);  // the table, the link, out.csv
  }
  fs::create_directories("real");
  WriteFile("real/data.csv", "earlier\n");
  fs::create_symlink("real/data.csv", "data.csv");
  EXPECT_EQ(Tablecat({"-o", "data.csv", "T.DBF"}).status, 0);
  EXPECT_TRUE(fs::is_symlink("data.csv"));
  EXPECT_EQ(ReadFile("real/data.csv"), csv);
  EXPECT_EQ(EntriesIn("real"), 1u);
}

// Killed part-way (as ^C kills the whole process group), the run leaves no
// file in the output folder, for one table and for several in children.
TEST(TablecatOutputs, AKilledRunLeavesNoTemporaryFile) {
  TestDir dir;
  DbfSpec big;
  big.fields = {{"NAME", 'C', 60, 0}, {"AMOUNT", 'N', 12, 2}};
  DbfRecord r{{"a name that takes some room in every record", "12345.67"}};
  big.records.assign(400000, r);
  fs::create_directories("in");
  WriteFile("in/A.DBF", BuildDbf(big));
  WriteFile("in/B.DBF", ReadFile("in/A.DBF"));
  std::string outDir = dir.path() + "/out/";
  static const std::vector<std::vector<std::string>> cases = {
      {"-o", "out/A.csv", "in/A.DBF"},
      {"-d", "out", "-j", "2", "in/A.DBF", "in/B.DBF"},
  };
  for (int signal : {SIGTERM, SIGINT}) {
    for (const auto& args : cases) {
      SCOPED_TRACE(args[0] + " signal " + std::to_string(signal));
      fs::remove_all("out");
      fs::create_directories("out");
      std::vector<std::string> words = HostCommand(kTablecat, args);
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        setpgid(0, 0);
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
      }
      setpgid(pid, pid);
      // Wait until the program holds a file in the output folder.
      bool started = false;
      for (int tries = 0; tries < 20000 && !started; ++tries) {
        std::error_code ec;
        for (auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
          std::string target = fs::read_symlink(e.path(), ec).string();
          if (target.rfind(outDir, 0) == 0) started = true;
        }
        if (!started) std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      kill(-pid, signal);
      int wstatus = 0;
      waitpid(pid, &wstatus, 0);
      EXPECT_TRUE(started);
      // Give children of the group the moment they need to go.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (WIFSIGNALED(wstatus)) {
        EXPECT_EQ(WTERMSIG(wstatus), signal);
        EXPECT_EQ(EntriesIn("out"), 0u);
      } else {
        // It was done before the signal came: the outputs alone.
        EXPECT_EQ(EntriesIn("out"), args[0] == "-o" ? 1u : 2u);
      }
    }
  }
}

// A name up to the file system's limit is written; beyond it the error
// says so.
TEST(TablecatOutputs, LongOutputNames) {
  TestDir dir;
  WriteFile("T.DBF", BuildDbf(Small()));
  for (std::size_t length : {200u, 245u, 250u, 255u}) {
    SCOPED_TRACE(length);
    std::string name = std::string(length - 4, 'n') + ".csv";
    FullRun r = Tablecat({"-o", name, "T.DBF"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(name), "NAME\none\ntwo\n");
    fs::remove(name);
  }
  std::string tooLong(256, 'n');
  FullRun r = Tablecat({"-o", tooLong, "T.DBF"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tablecat: T.DBF: cannot create its output " + tooLong + ": name too long\n");
  EXPECT_EQ(EntriesIn("."), 1u);
}

// A replaced output keeps its permission bits; a new one gets 0666 less
// the umask.
TEST(TablecatOutputs, PermissionBits) {
  TestDir dir;
  WriteFile("T.DBF", BuildDbf(Small()));
  WriteFile("kept.csv", "earlier\n");
  chmod("kept.csv", 0600);
  WriteFile("other.csv", "earlier\n");
  chmod("other.csv", 0751);
  mode_t old = umask(027);
  EXPECT_EQ(Tablecat({"-o", "kept.csv", "T.DBF"}).status, 0);
  EXPECT_EQ(Tablecat({"-o", "other.csv", "T.DBF"}).status, 0);
  EXPECT_EQ(Tablecat({"-o", "new.csv", "T.DBF"}).status, 0);
  umask(old);
  static const struct {
    const char* name;
    mode_t mode;
  } expected[] = {{"kept.csv", 0600}, {"other.csv", 0751}, {"new.csv", 0640}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    struct stat st;
    ASSERT_EQ(stat(e.name, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, e.mode);
    EXPECT_EQ(ReadFile(e.name), "NAME\none\ntwo\n");
  }
}

// What is in the way of a folder -d would make. (Root may write in any
// folder, so the locked one shows only to another user.)
TEST(TablecatOutputs, AFolderThatCannotBeMade) {
  TestDir dir;
  WriteFile("T.DBF", BuildDbf(Small()));
  WriteFile("afile", "x");
  fs::create_directories("locked");
  chmod("locked", 0555);
  std::vector<std::pair<std::string, std::string>> cases = {
      {"afile", "the file afile is in the way"},
      {"afile/sub", "the file afile is in the way"},
  };
  if (geteuid() != 0) cases.push_back({"locked/sub", "permission denied"});
  for (const auto& [folder, says] : cases) {
    SCOPED_TRACE(folder);
    FullRun r = Tablecat({"-d", folder, "T.DBF"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tablecat: " + folder + ": cannot create the folder: " + says + "\n");
  }
  chmod("locked", 0755);
}
