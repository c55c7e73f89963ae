// Tables opened by host path for reading only (PXTBLOPENHOST): names of
// any kind, the primary index beside the table in any letter case, files
// left byte for byte as they were (also when their headers ask the usual
// open for a write), tables that cannot be written for permissions or a
// read-only mount, a keyed table without its index, and the refusals.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/catalogue/chains.h"
#include "engine/tables/handles.h"
#include "engine/catalogue/rcb.h"
#include "engine/core/oslayer.h"
#include "engine/core/state.h"
#include "tests/engine/core/enginetest.h"
#include "tests/support/dbfwriter.h"
#include "tests/support/pxwriter.h"
#include "tests/support/testdir.h"

namespace {

// Records a1 ... of a table (Name A8, Qty S), 101 to a 1 KB block. The
// header says the table was changed and never saved, so the usual open
// writes it back at close: a read-only open must not.
PxTableSpec Numbered(int records, std::uint16_t keyFields = 0) {
  PxTableSpec t;
  t.fields = {PxAlphaField("Name", 8), PxShortField("Qty")};
  t.keyFields = keyFields;
  for (int i = 1; i <= records; ++i) {
    t.records.push_back({{PxAlpha("a" + std::to_string(i)), PxShort(static_cast<std::int16_t>(i))}});
  }
  t.blockSizeK = 1;
  t.fix.dataChanged = 1;
  return t;
}

// Writes the table and, when index is not empty, its primary index.
void WriteKeyed(const std::string& table, const std::string& index, const PxTableSpec& t) {
  WritePxTable(table, t);
  if (!index.empty()) WritePxIndex(index, t);
}

// What a client reading the whole table sees, as one line: the open's
// code, the index note, the key and record counts, each record's name,
// the code that ended the walk and the close's code.
std::string ReadAll(const std::string& path) {
  TABLEHANDLE th = 7;
  PXINT16 missing = 9;
  std::ostringstream out;
  PXCODE code = PXTBLOPENHOST(path.c_str(), &th, &missing);
  out << "open " << code;
  if (code != 0) {
    out << " th " << th << " missing " << missing;
    return out.str();
  }
  PXINT16 keys = -1;
  RECORDNUMBER n = -1;
  RECORDHANDLE rh = 0;
  PXCODE keysCode = PXKEYNFLDS(th, &keys);
  PXCODE countCode = PXTBLNRECS(th, &n);
  out << " missing " << missing << " keys " << keys << " records " << n << ":";
  if (keysCode != 0 || countCode != 0) out << " codes " << keysCode << ' ' << countCode;
  if (PXRECBUFOPEN(th, &rh) != 0) return out.str() + " no buffer";
  PXCODE step = PXRECFIRST(th);
  for (; step == 0; step = PXRECNEXT(th)) {
    char name[16] = "?";
    PXCODE got = PXRECGET(th, rh);
    if (got == 0) got = PXGETALPHA(rh, 1, sizeof name, name);
    out << ' ' << (got == 0 ? name : "get " + std::to_string(got));
  }
  out << " end " << step << " close " << PXTBLCLOSE(th);
  return out.str();
}

std::string Expected(int records, int keys, int missing) {
  std::ostringstream out;
  out << "open 0 missing " << missing << " keys " << keys << " records " << records << ":";
  for (int i = 1; i <= records; ++i) out << " a" << i;
  out << " end " << (records == 0 ? PXERR_TABLEEMPTY : PXERR_ENDOFTABLE) << " close 0";
  return out.str();
}

std::size_t Descriptors() {
  std::size_t n = 0;
  for (RD* rd = ISAMRDCHAIN; rd != nullptr; rd = rd->nextRd) ++n;
  return n;
}

std::size_t Cursors() {
  std::size_t n = 0;
  for (RCB* c = ISAMRCBCHAIN; c != nullptr; c = c->nextRcb) ++n;
  return n;
}

class HostOpenTest : public EngineTest {};

// Host names the DOS rules refuse, and the index beside the table found
// in any letter case, through links, beside the name as given.
TEST_F(HostOpenTest, NamesOfEveryKind) {
  const std::string deep(70, 'd');           // a directory longer than DOS allows
  const std::string forty(37, 'n');          // with ".DB": a 40-character name
  static const struct {
    const char* what;
    std::string table, index;                // files written
    std::vector<std::pair<std::string, std::string>> links;  // name, target
    std::string open;                        // the name given
    int keys, missing;
  } cases[] = {
      {"spaces", "with space/cust data.db", "", {}, "with space/cust data.db", 0, 0},
      {"long names", deep + "/" + forty + ".DB", deep + "/" + forty + ".PX", {}, deep + "/" + forty + ".DB", 1, 0},
      {"several dots", "dots/orders.2023.final.db", "dots/orders.2023.final.px", {}, "dots/orders.2023.final.db", 1, 0},
      {"index .Px", "mixed/T.DB", "mixed/T.Px", {}, "mixed/T.DB", 1, 0},
      {"index .PX, table .db", "upper/t.db", "upper/t.PX", {}, "upper/t.db", 1, 0},
      {"index in another case of the whole name", "whole/cust.db", "whole/CUST.PX", {}, "whole/cust.db", 1, 0},
      {"no index", "none/T.DB", "", {}, "none/T.DB", 1, 1},
      {"index of another stem only", "other/T.DB", "other/T.DB.PX", {}, "other/T.DB", 1, 1},
      {"linked files", "real/T.DB", "real/T.PX", {{"links/L.db", "../real/T.DB"}, {"links/L.pX", "../real/T.PX"}},
       "links/L.db", 1, 0},
      {"index beside the link, not the target", "real2/T.DB", "real2/T.PX", {{"links2/L.db", "../real2/T.DB"}},
       "links2/L.db", 1, 1},
      {"linked directory", "real3/T.DB", "real3/T.px", {{"dirlink", "real3"}}, "dirlink/T.DB", 1, 0},
      {"drive-like and backslash", "c:x\\odd.db", "c:x\\odd.PX", {}, "c:x\\odd.db", 1, 0},
      {"dot components", "dotdot/T.DB", "", {}, "./dotdot/../dotdot/T.DB", 0, 0},
      {"no extension", "bare/TABLE", "bare/TABLE.px", {}, "bare/TABLE", 1, 0},
  };
  int records = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ++records;  // each table its own count: the file read is the one named
    for (const std::string& path : {c.table, c.index}) {
      std::size_t slash = path.rfind('/');
      if (slash != std::string::npos) std::filesystem::create_directories(path.substr(0, slash));
    }
    PxTableSpec t = Numbered(records, static_cast<std::uint16_t>(c.keys));
    WriteKeyed(c.table, c.index, t);
    for (const auto& [name, target] : c.links) {
      std::filesystem::path parent = std::filesystem::path(name).parent_path();
      if (!parent.empty()) std::filesystem::create_directories(parent);
      ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0) << name;
    }
    ASSERT_TRUE(PxHeaderAsksForAWrite(ReadFile(c.table)));
    std::map<std::string, std::string> before = InputFilesHere();
    EXPECT_EQ(ReadAll(c.open), Expected(records, c.keys, c.missing));
    std::string absolute = dir.path() + "/" + c.open;
    EXPECT_EQ(ReadAll(absolute), Expected(records, c.keys, c.missing)) << absolute;
    EXPECT_EQ(ISAMRDCHAIN, nullptr);  // the descriptors went with their handles
    EXPECT_EQ(Cursors(), 0u);
    ASSERT_EQ(PXEXIT(), 0);
    EXPECT_EQ(InputFilesHere(), before);
    ASSERT_EQ(PXINIT(), 0);
  }
}

// A keyed table opened through its index: the index cursor is there, and
// a jump by record number walks the index.
TEST_F(HostOpenTest, KeyedTableReadsThroughItsIndex) {
  PxTableSpec t = Numbered(250, 1);
  WriteKeyed("K.DB", "K.px", t);
  std::map<std::string, std::string> before = InputFilesHere();
  TABLEHANDLE th = 0;
  PXINT16 missing = 9;
  ASSERT_EQ(PXTBLOPENHOST("K.DB", &th, &missing), 0);
  EXPECT_EQ(missing, 0);
  ASSERT_NE(FHNDLLIST[0].rcb->indexRcb, nullptr);
  RECORDHANDLE rh = 0;
  char name[16] = "";
  ASSERT_EQ(PXRECBUFOPEN(th, &rh), 0);
  ASSERT_EQ(PXRECGOTO(th, 222), 0);
  ASSERT_EQ(PXRECGET(th, rh), 0);
  ASSERT_EQ(PXGETALPHA(rh, 1, sizeof name, name), 0);
  EXPECT_STREQ(name, "a222");
  ASSERT_EQ(PXTBLCLOSE(th), 0);
  ASSERT_EQ(PXEXIT(), 0);
  EXPECT_EQ(InputFilesHere(), before);
}

// Headers that make the usual open write: a table that never had a block
// (the usual open gives it block 1), change marks left set by a program
// that stopped before its save. Every record call is made on them; the
// files stay as they were, while the usual open of the same files writes.
TEST_F(HostOpenTest, NothingIsWrittenWhateverTheHeaderAsks) {
  static const struct {
    const char* what;
    int records, keys;
    bool headerChanged;
  } cases[] = {
      {"never written", 0, 0, false},
      {"never written, keyed", 0, 1, false},
      {"data changed", 150, 0, false},
      {"data and header changed, keyed", 150, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PxTableSpec t = Numbered(c.records, static_cast<std::uint16_t>(c.keys));
    if (c.records == 0) t.fix.dataChanged.reset();
    if (c.headerChanged) t.fix.headerChanged = 1;
    WriteKeyed("W.DB", c.keys != 0 ? "W.PX" : "", t);
    ASSERT_TRUE(PxHeaderAsksForAWrite(ReadFile("W.DB")));
    std::map<std::string, std::string> before = InputFilesHere();

    EXPECT_EQ(ReadAll("W.DB"), Expected(c.records, c.keys, 0));
    TABLEHANDLE th = 0;
    PXINT16 missing = 0;
    ASSERT_EQ(PXTBLOPENHOST("W.DB", &th, &missing), 0);
    RECORDHANDLE rh = 0;
    ASSERT_EQ(PXRECBUFOPEN(th, &rh), 0);
    PXCODE none = c.records == 0 ? PXERR_TABLEEMPTY : 0;
    EXPECT_EQ(PXRECLAST(th), none);
    EXPECT_EQ(PXRECPREV(th), none);
    EXPECT_EQ(PXRECGOTO(th, 1), none);
    EXPECT_EQ(PXRECGET(th, rh), none);
    RECORDNUMBER at = -1;
    EXPECT_EQ(PXRECNUM(th, &at), none);
    PXINT16 fields = 0;
    EXPECT_EQ(PXRECNFLDS(th, &fields), 0);
    EXPECT_EQ(fields, 2);
    EXPECT_EQ(PXSAVE(), 0);
    ASSERT_EQ(PXEXIT(), 0);  // closes the handle left open
    EXPECT_EQ(InputFilesHere(), before);

    // The usual open of the same files writes them.
    ASSERT_EQ(PXINIT(), 0);
    char name[] = "W";
    ASSERT_EQ(PXTBLOPEN(name, &th, 0, 0), 0);
    ASSERT_EQ(PXTBLCLOSE(th), 0);
    EXPECT_NE(ReadFile("W.DB"), before["W.DB"]);
    std::filesystem::remove("W.DB");
    std::filesystem::remove("W.PX");
  }
}

// The table's file is closed when the engine saves and when it runs short
// of handles, and opened again on demand: by its host path and for reading
// only, so a file without write bits (which the usual open refuses for
// every user) reads on across every block, its index too.
TEST_F(HostOpenTest, FilesReopenedForReadingOnly) {
  for (std::uint16_t keys : {0, 1}) {
    SCOPED_TRACE(keys);
    PxTableSpec t = Numbered(4000, keys);  // 40 blocks: more than the pool holds
    WriteKeyed("R.DB", keys != 0 ? "R.PX" : "", t);
    ASSERT_EQ(chmod("R.DB", 0444), 0);
    if (keys != 0) {
      ASSERT_EQ(chmod("R.PX", 0444), 0);
    }
    std::int16_t handles = AVAILHANDLES;
    TABLEHANDLE th = 0;
    PXINT16 missing = 0;
    ASSERT_EQ(PXTBLOPENHOST("R.DB", &th, &missing), 0);
    RECORDHANDLE rh = 0;
    ASSERT_EQ(PXRECBUFOPEN(th, &rh), 0);
    int read = 0;
    for (PXCODE step = PXRECFIRST(th); step == 0; step = PXRECNEXT(th)) {
      char name[16] = "";
      ASSERT_EQ(PXRECGET(th, rh), 0);
      ASSERT_EQ(PXGETALPHA(rh, 1, sizeof name, name), 0);
      ASSERT_EQ(name, "a" + std::to_string(++read));
      if (read % 700 == 0) {
        ASSERT_EQ(PXSAVE(), 0);
      }
      if (read % 900 == 0) CLOSEALLHANDLES();
    }
    EXPECT_EQ(read, 4000);
    ASSERT_EQ(PXRECGOTO(th, 17), 0);
    CLOSEALLHANDLES();
    ASSERT_EQ(PXRECGOTO(th, 3999), 0);
    ASSERT_EQ(PXTBLCLOSE(th), 0);
    EXPECT_EQ(AVAILHANDLES, handles);
    char name[] = "R";
    EXPECT_EQ(PXTBLOPEN(name, &th, 0, 0), PXERR_TABLENOTFOUND);
    std::filesystem::remove("R.DB");
    std::filesystem::remove("R.PX");
  }
}

// Runs `body` in a child process, as the user nobody when asked, on a
// read-only bind mount of the working directory when asked; what it
// returns, or "skip" when the child could not take that place.
std::string InChild(const std::function<std::string()>& body, bool asNobody, bool readOnlyMount) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return "no pipe";
  pid_t pid = fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    close(pipefd[0]);
    std::string out = "skip";
    std::string here = std::filesystem::current_path().string();
    bool placed = true;
    if (readOnlyMount) {
      placed = unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mount(here.c_str(), here.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
               mount(nullptr, here.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0 &&
               chdir(here.c_str()) == 0;
    }
    if (placed && asNobody) placed = setgid(65534) == 0 && setuid(65534) == 0;
    if (placed) out = body();
    ssize_t put = write(pipefd[1], out.data(), out.size());
    _exit(put == static_cast<ssize_t>(out.size()) ? 0 : 1);
  }
  close(pipefd[1]);
  std::string got;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? got : "child failed: " + got;
}

// Tables that cannot be written by the reader: files without write bits,
// a folder without them, another user's files, a read-only mount. Each
// exports, and the usual open (which needs to write) cannot open them.
TEST_F(HostOpenTest, TablesThatCannotBeWrittenExport) {
  static const struct {
    const char* what;
    mode_t files, folder;
    bool asNobody, readOnlyMount;
  } cases[] = {
      {"files without write bits", 0444, 0755, false, false},
      {"folder without write bits", 0644, 0555, true, false},
      {"another user's files", 0644, 0755, true, false},
      {"read-only mount", 0644, 0755, false, true},
  };
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.asNobody && geteuid() != 0) {
      std::cout << "not root: '" << c.what << "' not tried\n";
      continue;
    }
    std::filesystem::create_directory("p");
    PxTableSpec keyed = Numbered(120, 1);
    WriteKeyed("p/T.DB", "p/T.PX", keyed);
    WriteKeyed("p/E.DB", "", Numbered(0));  // never written: the usual open writes block 1
    for (const char* f : {"p/T.DB", "p/T.PX", "p/E.DB"}) ASSERT_EQ(chmod(f, c.files), 0);
    ASSERT_EQ(chmod("p", c.folder), 0);
    std::map<std::string, std::string> before = InputFilesHere();
    std::string got = InChild(
        [] {
          std::string got = ReadAll("p/T.DB");
          got += " | " + ReadAll("p/E.DB");
          char usual[] = "p\\E";
          TABLEHANDLE th = 0;
          got += " | usual " + std::to_string(PXTBLOPEN(usual, &th, 0, 0));
          return got + " | exit " + std::to_string(PXEXIT());
        },
        c.asNobody, c.readOnlyMount);
    ASSERT_EQ(chmod("p", 0755), 0);
    if (got == "skip") {
      std::cout << "could not set up '" << c.what << "' here: not tried\n";
    } else {
      EXPECT_EQ(got, Expected(120, 1, 0) + " | " + Expected(0, 0, 0) + " | usual 120 | exit 0");
    }
    EXPECT_EQ(InputFilesHere(), before);
    std::filesystem::remove_all("p");
  }
}

// Refusals, each with the code the usual open gives for the same file (an
// index that no one file answers for has no DOS name to compare), and
// nothing left behind: no handle, no descriptor, no cursor, no file handle.
TEST_F(HostOpenTest, RefusalsAsTheUsualOpenAndNothingLeft) {
  PxTableSpec t = Numbered(5, 1);
  WriteKeyed("GOOD.DB", "GOOD.PX", t);
  PxTableSpec shortFile = Numbered(5);
  shortFile.truncateAt = 40;
  WritePxTable("CUT.DB", shortFile);
  WriteKeyed("STALE.DB", "", t);
  PxIndexSpec stale;
  stale.fix.tableVersion = static_cast<std::uint8_t>(PxIndexStamp(t) + 1);
  WritePxIndex("STALE.PX", t, stale);
  WriteKeyed("NOTIDX.DB", "", t);
  WritePxTable("NOTIDX.PX", Numbered(2));  // a table where the index should be
  PxTableSpec locked = Numbered(3);
  locked.fix.encryption = 0x1234;
  WritePxTable("LOCKED.DB", locked);
  PxTableSpec claims = Numbered(0);
  claims.fix.numRecords = 3;  // no block, yet records counted
  WritePxTable("CLAIMS.DB", claims);
  std::filesystem::create_directory("DIR.DB");
  // Two files that could be the index, neither named as the table is.
  WriteKeyed("twice.DB", "TWICE.PX", t);
  WritePxIndex("Twice.px", t);
  static const struct {
    const char* host;
    const char* dos;  // the same file by DOS name, or null
    PXCODE code;
  } cases[] = {
      {"NONE.DB", "NONE", PXERR_TABLENOTFOUND},
      {"", "", PXERR_INVALIDTABLENAME},
      {"DIR.DB", "DIR", PXERR_INVALIDTABLENAME},
      {"CUT.DB", "CUT", PXERR_TABLECORRUPTED},
      {"STALE.DB", "STALE", PXERR_PRIMARYOUTOFDATE},
      {"NOTIDX.DB", "NOTIDX", PXERR_PRIMARYCORRUPTED},
      {"LOCKED.DB", "LOCKED", PXERR_NORIGHTS},
      {"CLAIMS.DB", nullptr, PXERR_TABLECORRUPTED},
      {"twice.DB", nullptr, PXERR_INVALIDFILENAME},
  };
  std::map<std::string, std::string> before = InputFilesHere();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    TABLEHANDLE th = 7;
    PXINT16 missing = 7;
    // The usual open's refusals keep their descriptors, files open.
    std::size_t descriptors = Descriptors();
    std::int16_t handles = AVAILHANDLES;
    EXPECT_EQ(PXTBLOPENHOST(c.host, &th, &missing), c.code);
    EXPECT_EQ(th, 0);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(Descriptors(), descriptors);
    EXPECT_EQ(Cursors(), 0u);
    EXPECT_EQ(AVAILHANDLES, handles);
    EXPECT_EQ(FHNDLLIST[0].rd, nullptr);
    if (c.dos == nullptr) continue;
    std::string name = c.dos;
    EXPECT_EQ(PXTBLOPEN(name.data(), &th, 0, 0), c.code);
  }
  EXPECT_EQ(InputFilesHere(), before);

  TABLEHANDLE th = 7;
  PXINT16 missing = 7;
  EXPECT_EQ(PXTBLOPENHOST("GOOD.DB", nullptr, &missing), PXERR_INVALIDARG);
  EXPECT_EQ(PXTBLOPENHOST("GOOD.DB", &th, nullptr), PXERR_INVALIDARG);
  EXPECT_EQ(th, 0);
  EXPECT_EQ(PXTBLOPENHOST(nullptr, &th, &missing), PXERR_INVALIDTABLENAME);
  // With every handle in use the open is refused and its descriptor goes.
  // (A fresh start: the usual open's descriptors above hold files open.)
  ASSERT_EQ(PXEXIT(), 0);
  ASSERT_EQ(PXINIT(), 0);
  std::int16_t handles = AVAILHANDLES;
  std::vector<TABLEHANDLE> open(static_cast<std::size_t>(MAXTABLES));
  for (TABLEHANDLE& h : open) ASSERT_EQ(PXTBLOPENHOST("GOOD.DB", &h, &missing), 0);
  EXPECT_EQ(PXTBLOPENHOST("GOOD.DB", &th, &missing), PXERR_OUTOFTABLEHANDLES);
  EXPECT_EQ(th, 0);
  EXPECT_EQ(Descriptors(), open.size());
  for (TABLEHANDLE h : open) ASSERT_EQ(PXTBLCLOSE(h), 0);
  EXPECT_EQ(Descriptors(), 0u);
  EXPECT_EQ(AVAILHANDLES, handles);
  ASSERT_EQ(PXEXIT(), 0);
  EXPECT_EQ(PXTBLOPENHOST("GOOD.DB", &th, &missing), PXERR_NOTINITIALIZED);
}

}  // namespace
