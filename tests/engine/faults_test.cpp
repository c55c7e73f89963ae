// Injected faults through the engine's public calls: the Nth allocation
// (MALLOC1, CALLOC1, GETM's arena blocks, the block pool), the Nth read
// and the Nth write of a file fail, for N = 1, 2, ... until the whole
// session of calls runs through. A session is what the export does and
// more: start-up, open, the structure, every record with its getters, the
// walks back and the jumps (through the primary index where the table is
// keyed), close and shut-down. Each fault must surface as a nonzero code;
// after an engine error the engine goes on working; after an internal
// error every call answers 79 until the next start-up; once shut down, no
// heap block and no file of the engine is left. Then the faults a table's
// files and the host meet the shut-down with: a file gone or made
// read-only, the host out of descriptors, a write that fails.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/memory.h"
#include "engine/core/px.h"
#include "engine/core/state.h"
#include "platform/platform.h"
#include "tests/engine/core/enginetest.h"
#include "tests/support/dbfwriter.h"
#include "tests/support/pxwriter.h"
#include "tests/support/testdir.h"

namespace {

constexpr int kMostFaults = 5000;

// What a session saw: the first call that failed and its code, the rows
// read (one text per record), and the handles still open.
struct Session {
  PXCODE code = 0;
  std::string where;
  std::vector<std::string> rows;
  TABLEHANDLE tbl = 0;
  RECORDHANDLE rec = 0;
  bool Failed() const { return code != 0; }
};

class Steps {
 public:
  explicit Steps(Session& s) : s_(s) {}
  // True while every call so far succeeded; records the first failure.
  bool Ok(const char* where, PXCODE code) {
    if (s_.code == 0 && code != 0) {
      s_.code = code;
      s_.where = where;
    }
    return s_.code == 0;
  }

 private:
  Session& s_;
};

std::string Row(RECORDHANDLE rec, PXINT16 fields, Steps& steps) {
  std::string row;
  for (FIELDHANDLE f = 1; f <= static_cast<FIELDHANDLE>(fields); ++f) {
    PXINT32 l = 0;
    char text[64] = {};
    DATE d = 0;
    double x = 0;
    PXCODE code = f == 1 ? PXGETLONG(rec, f, &l) : f == 2 ? PXGETALPHA(rec, f, sizeof text, text)
                                               : f == 3   ? PXGETDATE(rec, f, &d)
                                                          : PXGETDOUB(rec, f, &x);
    if (!steps.Ok("a getter", code)) return row;
    row += std::to_string(l) + "," + text + "," + std::to_string(d) + "," + std::to_string(x) + ";";
  }
  return row;
}

// Sessions that leave the table and its record buffer open, for the
// shut-down to close.
bool LEAVEOPEN = false;

// Open to close without start-up or shut-down.
void TableSession(Session& s, Steps& steps) {
  char name[] = "CUST";
  if (!steps.Ok("PXTBLOPEN", PXTBLOPEN(name, &s.tbl, 0, 0))) return;
  PXINT16 fields = 0;
  RECORDNUMBER n = 0;
  char text[32];
  if (!steps.Ok("PXRECNFLDS", PXRECNFLDS(s.tbl, &fields)) || !steps.Ok("PXTBLNRECS", PXTBLNRECS(s.tbl, &n))) return;
  for (FIELDHANDLE f = 1; f <= static_cast<FIELDHANDLE>(fields); ++f) {
    if (!steps.Ok("PXFLDNAME", PXFLDNAME(s.tbl, f, sizeof text, text)) ||
        !steps.Ok("PXFLDTYPE", PXFLDTYPE(s.tbl, f, sizeof text, text))) {
      return;
    }
  }
  if (!steps.Ok("PXRECBUFOPEN", PXRECBUFOPEN(s.tbl, &s.rec))) return;
  PXCODE move = PXRECFIRST(s.tbl);
  // An empty table has no first record; the rest of the session needs one.
  if (move == PXERR_TABLEEMPTY) {
    if (steps.Ok("PXRECBUFCLOSE", PXRECBUFCLOSE(s.rec))) s.rec = 0;
    if (steps.Ok("PXTBLCLOSE", PXTBLCLOSE(s.tbl))) s.tbl = 0;
    return;
  }
  while (move == 0) {
    if (!steps.Ok("PXRECGET", PXRECGET(s.tbl, s.rec))) return;
    s.rows.push_back(Row(s.rec, fields, steps));
    if (s.Failed()) return;
    move = PXRECNEXT(s.tbl);
  }
  if (!steps.Ok("PXRECNEXT", move == PXERR_ENDOFTABLE ? 0 : move)) return;
  if (!steps.Ok("PXRECLAST", PXRECLAST(s.tbl)) || !steps.Ok("PXRECPREV", PXRECPREV(s.tbl))) return;
  for (RECORDNUMBER at : {n / 2, n, 1}) {
    if (!steps.Ok("PXRECGOTO", PXRECGOTO(s.tbl, at)) || !steps.Ok("PXRECGET", PXRECGET(s.tbl, s.rec))) return;
    s.rows.push_back(Row(s.rec, fields, steps));
    if (s.Failed()) return;
  }
  if (LEAVEOPEN) return;
  if (!steps.Ok("PXRECBUFCLOSE", PXRECBUFCLOSE(s.rec))) return;
  s.rec = 0;
  if (!steps.Ok("PXTBLCLOSE", PXTBLCLOSE(s.tbl))) return;
  s.tbl = 0;
}

Session FullSession() {
  Session s;
  Steps steps(s);
  if (!steps.Ok("PXINIT", PXINIT())) return s;
  TableSession(s, steps);
  if (s.Failed()) return s;
  if (steps.Ok("PXEXIT", PXEXIT())) s.tbl = s.rec = 0;
  return s;
}

int OpenHostFiles() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// The table's files as written, put back before every session: a session
// whose save failed may have left them changed.
struct Files {
  std::string db, px;
  void Restore() const {
    WriteFile("CUST.DB", db);
    if (!px.empty()) WriteFile("CUST.PX", px);
  }
};

enum class Fault { Allocation, Read, Write };

void Arm(Fault kind, int n) {
  OSFAILALLOCAT = kind == Fault::Allocation ? n : 0;
  PlatFailReadAt = kind == Fault::Read ? n : 0;
  PlatFailWriteAt = kind == Fault::Write ? n : 0;
}

bool Fired(Fault kind) {
  bool fired = (kind == Fault::Allocation ? OSFAILALLOCAT : kind == Fault::Read ? PlatFailReadAt : PlatFailWriteAt) == 0;
  Arm(kind, 0);
  return fired;
}

// After a failed session: the engine either halted (79 to everything until
// PXINIT) or still works; either way a clean session then reads the same
// rows, and shutting down leaves nothing behind.
void ExpectRecovery(const Session& failed, const std::vector<std::string>& rows) {
  if (ISAM_STATE == ISAM_HALTED) {
    EXPECT_EQ(PXRECFIRST(failed.tbl == 0 ? 1 : failed.tbl), PXERR_PREVIOUSFATAL);
    EXPECT_EQ(PXTBLCLOSE(failed.tbl == 0 ? 1 : failed.tbl), PXERR_PREVIOUSFATAL);
    EXPECT_EQ(PXEXIT(), PXERR_PREVIOUSFATAL);
  } else if (ISAM_STATE == ISAM_RUNNING) {
    if (failed.rec != 0) {
      EXPECT_EQ(PXRECBUFCLOSE(failed.rec), 0);
    }
    if (failed.tbl != 0) {
      EXPECT_EQ(PXTBLCLOSE(failed.tbl), 0);
    }
    Session again;
    Steps steps(again);
    TableSession(again, steps);
    EXPECT_EQ(again.code, 0) << again.where;
    EXPECT_EQ(again.rows, rows);
    EXPECT_EQ(PXEXIT(), 0);
  }
  ASSERT_NE(ISAM_STATE, ISAM_RUNNING);
  Session clean = FullSession();
  EXPECT_EQ(clean.code, 0) << clean.where;
  EXPECT_EQ(clean.rows, rows);
}

// Runs the countdown for one kind of fault; the number of faults that fired.
int Countdown(const Files& files, Fault kind, std::vector<PXCODE>& codes) {
  files.Restore();
  Session sound = FullSession();
  EXPECT_EQ(sound.code, 0) << sound.where;
  const int blocks = OSLIVEBLOCKS;
  EXPECT_EQ(blocks, 0) << "a shut-down engine holds no heap block";
  const int hostFiles = OpenHostFiles();
  int n = 1;
  for (; n <= kMostFaults; ++n) {
    SCOPED_TRACE("fault " + std::to_string(n));
    files.Restore();
    ResetEngine();
    Arm(kind, n);
    Session s = FullSession();
    if (!Fired(kind)) {
      EXPECT_EQ(s.code, 0) << s.where;
      EXPECT_EQ(s.rows, sound.rows);
      break;
    }
    // A fault the engine could not have noticed must still not pass for success.
    EXPECT_NE(s.code, 0) << "a failure reported as success";
    codes.push_back(s.code);
    files.Restore();
    ExpectRecovery(s, sound.rows);
    EXPECT_EQ(OSLIVEBLOCKS, blocks) << "heap blocks left after " << s.where;
    EXPECT_EQ(OpenHostFiles(), hostFiles) << "files left open after " << s.where;
  }
  EXPECT_LT(n, kMostFaults);
  ResetEngine();
  return n - 1;
}

// Keys 10, 20, ...; 40 records over 1 KB blocks, so the index has levels.
PxTableSpec Keyed() {
  PxTableSpec t;
  t.fields = {PxLongField("ID"), PxAlphaField("NAME", 10), PxDateField("WHEN"), PxNumberField("X")};
  t.keyFields = 1;
  for (int i = 1; i <= 40; ++i) {
    t.records.push_back({{PxLong(10 * i), PxAlpha("N" + std::to_string(i)), PxDate(700000 + i), PxNumber(i / 4.0)}});
  }
  t.blockSizeK = 1;
  t.tableName = "CUST.DB";
  return t;
}

Files KeyedFiles() {
  PxTableSpec t = Keyed();
  PxIndexSpec index;
  index.entriesPerBlock = 2;
  index.indexName = "CUST.PX";
  return {BuildPxTable(t), BuildPxIndex(t, index)};
}

Files UnkeyedFiles() {
  PxTableSpec t = Keyed();
  t.keyFields = 0;
  return {BuildPxTable(t), ""};
}

// A header that records unsaved changes: the close writes it back.
Files ChangedFiles() {
  PxTableSpec t = Keyed();
  t.keyFields = 0;
  t.fix.dataChanged = 1;
  return {BuildPxTable(t), ""};
}

Files ChangedKeyedFiles() {
  Files f = KeyedFiles();
  PxTableSpec t = Keyed();
  t.fix.dataChanged = 1;
  f.db = BuildPxTable(t);
  return f;
}

// No record and no block: the open gives the table its first block, which
// the close writes.
Files BlocklessFiles() {
  PxTableSpec t = Keyed();
  t.keyFields = 0;
  t.records.clear();
  return {BuildPxTable(t), ""};
}

class EngineFaults : public ::testing::Test {
 protected:
  void SetUp() override { ResetEngine(); }
  void TearDown() override {
    Arm(Fault::Allocation, 0);
    Arm(Fault::Read, 0);
    ResetEngine();
  }
  TestDir dir;
};

TEST_F(EngineFaults, EveryAllocation) {
  static const struct {
    const char* what;
    Files (*files)();
  } cases[] = {{"keyed", KeyedFiles}, {"unkeyed", UnkeyedFiles}, {"changed keyed", ChangedKeyedFiles},
               {"without a block", BlocklessFiles}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PXCODE> codes;
    int fired = Countdown(c.files(), Fault::Allocation, codes);
    EXPECT_GT(fired, 3);
    for (PXCODE code : codes) EXPECT_TRUE(code == PXERR_OUTOFMEMORY || code >= 200) << code;
    std::printf("%s: %d allocations failed in turn, codes", c.what, fired);
    for (PXCODE code : codes) std::printf(" %d", code);
    std::printf("\n");
  }
}

TEST_F(EngineFaults, EveryRead) {
  static const struct {
    const char* what;
    Files (*files)();
    int reads;  // the header, the index's header and blocks, the data blocks
  } cases[] = {{"keyed", KeyedFiles, 5}, {"unkeyed", UnkeyedFiles, 3}, {"changed keyed", ChangedKeyedFiles, 5},
               {"without a block", BlocklessFiles, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PXCODE> codes;
    int fired = Countdown(c.files(), Fault::Read, codes);
    EXPECT_GE(fired, c.reads);
    std::printf("%s: %d reads failed in turn, codes", c.what, fired);
    for (PXCODE code : codes) std::printf(" %d", code);
    std::printf("\n");
  }
}

TEST_F(EngineFaults, EveryFaultWithTheTableLeftForTheShutDown) {
  static const struct {
    const char* what;
    Files (*files)();
  } cases[] = {{"changed unkeyed", ChangedFiles}, {"changed keyed", ChangedKeyedFiles}, {"without a block", BlocklessFiles}};
  LEAVEOPEN = true;
  for (const auto& c : cases) {
    for (Fault kind : {Fault::Write, Fault::Allocation, Fault::Read}) {
      SCOPED_TRACE(std::string(c.what) + ", fault kind " + std::to_string(static_cast<int>(kind)));
      std::vector<PXCODE> codes;
      int fired = Countdown(c.files(), kind, codes);
      EXPECT_GE(fired, 1);
      std::printf("%s, closed at shut-down, fault kind %d: %d failed in turn, codes", c.what, static_cast<int>(kind),
                  fired);
      for (PXCODE code : codes) std::printf(" %d", code);
      std::printf("\n");
    }
  }
  LEAVEOPEN = false;
}

TEST_F(EngineFaults, EveryWriteOfASave) {
  static const struct {
    const char* what;
    Files (*files)();
    int writes;  // the least number of writes the close makes
  } cases[] = {{"changed unkeyed", ChangedFiles, 1},
               {"changed keyed", ChangedKeyedFiles, 2},
               {"without a block", BlocklessFiles, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PXCODE> codes;
    int fired = Countdown(c.files(), Fault::Write, codes);
    EXPECT_GE(fired, c.writes);
    std::printf("%s: %d writes failed in turn, codes", c.what, fired);
    for (PXCODE code : codes) std::printf(" %d", code);
    std::printf("\n");
  }
}

// The host out of descriptors while it lasts: the soft limit drops to the
// three standard ones, so every open fails as when the process has used up
// its descriptors, also after the engine closes one of its own.
class HostOutOfDescriptors {
 public:
  HostOutOfDescriptors() {
    EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &saved_), 0);
    rlimit low = saved_;
    low.rlim_cur = 3;
    EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  }
  ~HostOutOfDescriptors() { EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &saved_), 0); }
  HostOutOfDescriptors(const HostOutOfDescriptors&) = delete;
  HostOutOfDescriptors& operator=(const HostOutOfDescriptors&) = delete;

 private:
  rlimit saved_{};
};

TABLEHANDLE OpenTable(const char* name, PXCODE* code) {
  std::string buf = name;
  TABLEHANDLE th = 0;
  *code = PXTBLOPEN(buf.data(), &th, 0, 0);
  return th;
}

// The host ran out while the engine held no file of its own: that is no
// want of the engine's handles, and once the host has descriptors again
// tables open as before.
TEST_F(EngineFaults, HandleBudgetRecoversWhenTheHostHasDescriptorsAgain) {
  WriteFile("CUST.DB", UnkeyedFiles().db);
  ASSERT_EQ(PXINIT(), 0);
  PXCODE code = 0;
  {
    HostOutOfDescriptors out;
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_EQ(OpenTable("CUST", &code), 0);
      EXPECT_NE(code, 0);
    }
  }
  TABLEHANDLE th = OpenTable("CUST", &code);
  EXPECT_EQ(code, 0);
  EXPECT_NE(th, 0);
  EXPECT_EQ(PXTBLCLOSE(th), 0);
  // The open by host path shares the budget and its recovery.
  PXINT16 indexMissing = 0;
  {
    HostOutOfDescriptors out;
    for (int attempt = 0; attempt < 2; ++attempt) EXPECT_NE(PXTBLOPENHOST("CUST.DB", &th, &indexMissing), 0);
  }
  EXPECT_EQ(PXTBLOPENHOST("CUST.DB", &th, &indexMissing), 0);
  EXPECT_EQ(PXTBLCLOSE(th), 0);
  EXPECT_EQ(PXEXIT(), 0);
}

// A shut-down whose write-back fails still closes every table and releases
// everything, ends with the engine stopped, and answers the failure. The
// table that cannot be written was never written (it has no block yet)
// and its file was closed by the handle budget: opened as the first of
// three tables with room for two files. So its write-back must open the
// file again, after the fault below took it away.
TEST_F(EngineFaults, ShutDownThatMeetsAnErrorStillStopsTheEngine) {
  static const struct {
    const char* what;
    PXCODE code;
  } cases[] = {
      {"file gone", PXERR_FILENOTFOUND},
      {"file read-only", PXERR_FILELOCKED},
      {"host out of descriptors", PXERR_OUTOFFILEHANDLES},
      {"write failing", PXERR_OUTOFDISK},
  };
  const int hostFiles = OpenHostFiles();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetEngine();
    WriteFile("NEW.DB", BlocklessFiles().db);
    WriteFile("CUST.DB", UnkeyedFiles().db);
    WriteFile("MORE.DB", UnkeyedFiles().db);
    ASSERT_EQ(PXSETDEFAULTS(0, 0, 0, 0, 2, nullptr), 0);
    ASSERT_EQ(PXINIT(), 0);
    PXCODE code = 0;
    for (const char* name : {"NEW", "CUST", "MORE"}) {
      OpenTable(name, &code);
      ASSERT_EQ(code, 0) << name;
    }
    RECORDHANDLE rec = 0;
    ASSERT_EQ(PXRECBUFOPEN(2, &rec), 0);
    {
      std::optional<HostOutOfDescriptors> out;
      if (c.code == PXERR_FILENOTFOUND) {
        ASSERT_EQ(unlink("NEW.DB"), 0);
      }
      if (c.code == PXERR_FILELOCKED) {
        ASSERT_EQ(chmod("NEW.DB", 0444), 0);
      }
      if (c.code == PXERR_OUTOFFILEHANDLES) out.emplace();
      if (c.code == PXERR_OUTOFDISK) PlatFailWriteAt = 1;
      EXPECT_EQ(PXEXIT(), c.code);
      PlatFailWriteAt = 0;
    }
    EXPECT_EQ(ISAM_STATE, ISAM_NOTSTARTED);
    EXPECT_EQ(OSLIVEBLOCKS, 0) << "heap blocks left";
    EXPECT_EQ(OpenHostFiles(), hostFiles) << "files left open";
    EXPECT_EQ(PXEXIT(), PXERR_NOTINITIALIZED);
    // A new start works as ever.
    ASSERT_EQ(PXINIT(), 0);
    Session again;
    Steps steps(again);
    TableSession(again, steps);
    EXPECT_EQ(again.code, 0) << again.where;
    EXPECT_EQ(again.rows.size(), 43u);
    EXPECT_EQ(PXEXIT(), 0);
    unlink("NEW.DB");
  }
}

}  // namespace
