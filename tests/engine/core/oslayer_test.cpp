// The OS layer on real files in a fresh directory.
#include "engine/core/oslayer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/core/frame.h"
#include "platform/platform.h"
#include "tests/engine/core/coretest.h"
#include "tests/support/dbfwriter.h"
#include "tests/support/testdir.h"

namespace {

using OsLayerTest = CoreTest;

TEST_F(OsLayerTest, FailedOpensTranslateToEngineCodes) {
  TestDir dir;
  mkdir("sub", 0777);
  AVAILHANDLES = 20;
  static const struct {
    const char* name;
    PXCODE code;
  } cases[] = {
      {"missing.db", 5},
      {"nodir\\missing.db", 2},
      {"sub", 4},  // the host opens a directory; DOS never does
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::int16_t h = -7;
    EXPECT_EQ(OSOPENRW(c.name, OSDENYNONE, &h), c.code);
    EXPECT_EQ(h, -7);
  }
  EXPECT_EQ(AVAILHANDLES, 20);
  EXPECT_EQ(Caught([] { OPEN1("missing.db", 0); }), EX_ENGINE);
  EXPECT_EQ(PX_ERROR_CODE, 5);
}

void ExitWithOpenCode(const char* name) {
  AVAILHANDLES = 20;
  std::int16_t h = 0;
  std::exit(OSOPENRW(name, OSDENYNONE, &h));
}

TEST_F(OsLayerTest, ReadOnlyFileCannotBeOpened) {
  TestDir dir;
  WriteFile("RO.DB", "x");
  ASSERT_EQ(chmod("RO.DB", 0444), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  if (geteuid() == 0) {
    // Root opens any file for writing: try it as an ordinary user.
    EXPECT_EXIT(
        {
          if (setgid(65534) != 0 || setuid(65534) != 0) std::exit(99);
          ExitWithOpenCode("RO.DB");
        },
        ::testing::ExitedWithCode(4), "");
  } else {
    EXPECT_EXIT(ExitWithOpenCode("RO.DB"), ::testing::ExitedWithCode(4), "");
  }
}

TEST_F(OsLayerTest, TranslationTables) {
  static const struct {
    int dos;
    PXCODE open;
    PXCODE call;
  } cases[] = {
      {2, 5, 5},  {21, 5, 5},   {3, 2, 5},  {53, 2, 5},  {4, 70, 70}, {18, 70, 5},
      {5, 4, 4},  {32, 4, 5},   {33, 4, 5}, {65, 4, 5},  {15, 1, 5},  {31, 5, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dos);
    EXPECT_EQ(OPENERRCODE(c.dos), c.open);
    EXPECT_EQ(CALLERRCODE(c.dos), c.call);
  }
  EXPECT_EQ(OPENERRCODE(19), 4);  // write-protected, on an open
  // "Any other" failure yields to a hardware code already recorded.
  HW_ERROR_CODE = 126;
  EXPECT_EQ(OPENERRCODE(31), 126);
  EXPECT_EQ(CALLERRCODE(31), 126);
  EXPECT_EQ(CALLERRCODE(6), 126);
  EXPECT_EQ(OPENERRCODE(2), 5);
}

TEST_F(OsLayerTest, BadHandleArgumentOrAccessCodeIsAnInternalError) {
  for (int dos : {6, 12, 19}) {
    SCOPED_TRACE(dos);
    ResetCore();
    ISAM_STATE = ISAM_RUNNING;
    EXPECT_EQ(Caught([dos] { CALLERRCODE(dos); }), EX_INTERNAL);
    EXPECT_EQ(ISAM_STATE, ISAM_HALTED);
    EXPECT_EQ(HW_ERROR_CODE, dos);
  }
  // A read through a handle that is not open, in a public call.
  ResetCore();
  ISAM_STATE = ISAM_RUNNING;
  EXPECT_EQ(FULLFRAME(0, [] {
              char b[4];
              READNC(999, b, sizeof b);
            }),
            6);
  EXPECT_EQ(ISAM_STATE, ISAM_HALTED);
  // With a hardware code already set, READNC just fails.
  HW_ERROR_CODE = 1;
  char b[4];
  EXPECT_EQ(READNC(999, b, sizeof b), -1);
}

TEST_F(OsLayerTest, HandleBudgetIsAtMostTwentyAndCloseAllMakesRoom) {
  TestDir dir;
  WriteFile("T.DB", "table");
  OSINIT(30);
  EXPECT_EQ(AVAILHANDLES, 20);
  static std::vector<std::int16_t> open;
  open.clear();
  for (int i = 0; i < 20; ++i) {
    std::int16_t h = 0;
    ASSERT_EQ(OSOPENRW("T.DB", OSDENYNONE, &h), 0) << i;
    open.push_back(h);
  }
  EXPECT_EQ(AVAILHANDLES, 0);
  std::int16_t h = 0;
  EXPECT_EQ(OSOPENRW("T.DB", OSDENYNONE, &h), 70);  // nothing can be closed
  // With table files to close, the open closes them and goes on.
  UPCALL_CLOSEALL = [] {
    for (std::int16_t fh : open) EXPECT_EQ(OSCLOSE(fh), 0);
    open.clear();
  };
  ASSERT_EQ(OSOPENRW("T.DB", OSDENYNONE, &h), 0);
  EXPECT_EQ(AVAILHANDLES, 19);
  EXPECT_EQ(OSCLOSE(h), 0);
  EXPECT_EQ(AVAILHANDLES, 20);
  OSINIT(5);
  EXPECT_EQ(AVAILHANDLES, 5);
}

TEST_F(OsLayerTest, CreateTruncatesAndCountsOneHandle) {
  TestDir dir;
  WriteFile("NEW.DB", "old contents");
  AVAILHANDLES = 3;
  std::int16_t h = CREAT1("NEW.DB");
  EXPECT_EQ(AVAILHANDLES, 2);
  EXPECT_EQ(WRITE1(h, "abc", 3), 3);
  CLOSE1(h);
  EXPECT_EQ(AVAILHANDLES, 3);
  EXPECT_EQ(ReadFile("NEW.DB"), "abc");
  h = 0;
  EXPECT_EQ(OSCREATE("nodir\\NEW.DB", &h), 5);
  AVAILHANDLES = 0;
  EXPECT_EQ(OSCREATE("OTHER.DB", &h), 70);
}

TEST_F(OsLayerTest, ReadWriteAndSeekToPositionsWithAllOnesLowWords) {
  TestDir dir;
  AVAILHANDLES = 20;
  std::int16_t h = CREAT1("F.BIN");
  EXPECT_EQ(WRITENC(h, "0123456789", 10), 10);
  for (std::int32_t pos : {0, 65535, 131071, 0x7fffffff}) {
    SCOPED_TRACE(pos);
    EXPECT_EQ(LSEEK2(h, pos), pos);
  }
  EXPECT_EQ(LSEEK2(h, 4), 4);
  char buf[16] = {};
  EXPECT_EQ(READ1(h, buf, sizeof buf), 6);  // short at the end is no error
  EXPECT_STREQ(buf, "456789");
  EXPECT_EQ(READNC(h, buf, sizeof buf), 0);
  std::int32_t end = 0;
  EXPECT_EQ(OSSEEK(h, 0, 2, &end), 0);
  EXPECT_EQ(end, 10);
  CLOSE1(h);
}

// Reads in order are served from what the layer read ahead; every read,
// in order or not, must still give the file's bytes at the file's
// position, and writes (through this handle or another one on the file),
// relative seeks and the end of the file must see through it. A model of
// the file and its position checks a long random mix of calls.
TEST_F(OsLayerTest, ReadAheadAlwaysGivesTheFilesBytesAtItsPosition) {
  TestDir dir;
  AVAILHANDLES = 20;
  std::string model(300000, '\0');
  for (std::size_t i = 0; i < model.size(); ++i) model[i] = static_cast<char>(i * 131 % 251);
  std::int16_t h = CREAT1("F.BIN");
  for (std::size_t at = 0; at < model.size(); at += 50000) ASSERT_EQ(WRITENC(h, model.data() + at, 50000), 50000);
  std::int16_t other = 0;
  ASSERT_EQ(OSOPENRW("F.BIN", OSDENYNONE, &other), 0);
  std::mt19937 rng(64);
  std::int32_t pos = static_cast<std::int32_t>(model.size());
  std::vector<char> buf(8192);
  for (int step = 0; step < 20000; ++step) {
    SCOPED_TRACE(step);
    std::uint32_t op = rng() % 16;
    if (op < 6) {  // the next block in order, as the block pool reads
      pos = (pos + 4095) / 4096 * 4096;
      if (pos >= static_cast<std::int32_t>(model.size())) pos = 0;
      ASSERT_EQ(LSEEK2(h, pos), pos);
    } else if (op < 8) {
      pos = static_cast<std::int32_t>(rng() % (model.size() + 10));
      ASSERT_EQ(LSEEK2(h, pos), pos);
    } else if (op == 8) {
      std::int32_t at = 0;
      ASSERT_EQ(OSSEEK(h, 0, 1, &at), 0);
      ASSERT_EQ(at, pos);
    } else if (op == 9) {  // a write here moves the position on
      std::string bytes(rng() % 3000 + 1, static_cast<char>('a' + rng() % 26));
      ASSERT_EQ(WRITENC(h, bytes.data(), static_cast<std::uint16_t>(bytes.size())), bytes.size());
      if (static_cast<std::size_t>(pos) + bytes.size() > model.size()) model.resize(static_cast<std::size_t>(pos) + bytes.size(), '\0');
      model.replace(static_cast<std::size_t>(pos), bytes.size(), bytes);
      pos += static_cast<std::int32_t>(bytes.size());
    } else if (op == 10) {  // another handle changes bytes ahead
      auto at = static_cast<std::int32_t>(rng() % model.size());
      std::string bytes(rng() % 5000 + 1, static_cast<char>('A' + rng() % 26));
      bytes.resize(std::min(bytes.size(), model.size() - static_cast<std::size_t>(at)));
      ASSERT_EQ(LSEEK2(other, at), at);
      ASSERT_EQ(WRITENC(other, bytes.data(), static_cast<std::uint16_t>(bytes.size())), bytes.size());
      model.replace(static_cast<std::size_t>(at), bytes.size(), bytes);
    } else {  // a read: whole blocks mostly, any size sometimes
      std::uint16_t n = op < 14 ? 4096 : static_cast<std::uint16_t>(rng() % buf.size() + 1);
      std::size_t expect = static_cast<std::size_t>(pos) >= model.size() ? 0 : std::min<std::size_t>(n, model.size() - static_cast<std::size_t>(pos));
      ASSERT_EQ(READ1(h, buf.data(), n), expect);
      ASSERT_EQ(std::string(buf.data(), expect), model.substr(static_cast<std::size_t>(pos), expect));
      pos += static_cast<std::int32_t>(expect);
    }
  }
  std::int32_t end = 0;
  ASSERT_EQ(OSSEEK(h, 0, 2, &end), 0);
  EXPECT_EQ(end, static_cast<std::int32_t>(model.size()));
  CLOSE1(other);
  CLOSE1(h);
}

TEST_F(OsLayerTest, DeletingAMissingFileSucceeds) {
  TestDir dir;
  WriteFile("GONE.DB", "x");
  mkdir("sub", 0777);
  EXPECT_EQ(OSUNLINK("gone.db"), 0);
  EXPECT_FALSE(access("GONE.DB", F_OK) == 0);
  EXPECT_EQ(OSUNLINK("GONE.DB"), 0);
  EXPECT_EQ(OSUNLINK("nodir\\GONE.DB"), 0);
  EXPECT_EQ(OSUNLINK("sub"), 4);  // there, but not deletable
  ISAM_STATE = ISAM_RUNNING;
  EXPECT_EQ(FULLFRAME(0, [] { UNLINK2("sub"); }), 217);
  EXPECT_EQ(ISAM_STATE, ISAM_HALTED);
}

TEST_F(OsLayerTest, DirectorySearchFindsNormalShortNamedFiles) {
  TestDir dir;
  for (const char* f : {"CUST.DB", "cust.px", "Orders.DB", "NOEXT", "toolongname.db", ".hid.db",
                        "a.b.c", "LONGNAME.DBX"}) {
    WriteFile(f, "x");
  }
  mkdir("SUB.DB", 0777);
  mkdir("data", 0777);
  WriteFile("data/IN.DB", "x");
  static const struct {
    std::string pattern;
    std::vector<std::string> found;
  } cases[] = {
      {"*.DB", {"CUST.DB", "Orders.DB"}},
      {"*.*", {"CUST.DB", "LONGNAME.DBX", "NOEXT", "Orders.DB", "cust.px"}},
      {"*", {"NOEXT"}},
      {"c?st.*", {"CUST.DB", "cust.px"}},
      {"CUST.DB", {"CUST.DB"}},
      {"longnamexyz.dbx", {"LONGNAME.DBX"}},  // DOS cuts a long pattern to 8.3
      {"DATA\\*.db", {"IN.DB"}},
      {"c:*.px", {"cust.px"}},
      {"a:*.*", {}},
      {"nodir\\*.*", {}},
      {"*.X01", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    OSSEARCH s{};
    std::vector<std::string> got;
    for (std::int16_t r = OSDIRFIRST(c.pattern.c_str(), &s); r == 0; r = OSDIRNEXT(&s)) {
      char name[OSNAMESIZE];
      EXPECT_EQ(OSCURRFILE(&s, name), 0);
      got.emplace_back(name);
    }
    EXPECT_EQ(got, c.found);
    EXPECT_EQ(OSDIRNEXT(&s), -1);
  }
  std::string rooted = "C:" + dir.path() + "\\DATA\\IN.DB";
  for (char& ch : rooted) ch = ch == '/' ? '\\' : ch;
  OSSEARCH s{};
  EXPECT_EQ(OSDIRFIRST(rooted.c_str(), &s), 0);
}

TEST_F(OsLayerTest, WildcardsMatchLikeDos) {
  static const struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "A", true},       {"*", "A.B", false},        {"?.DB", "A.DB", true},
      {"??.DB", "A.DB", true},  {"?.DB", "AB.DB", false},   {"A*.D?", "ABC.DB", true},
      {"A*.D?", "ABC.XB", false}, {"*B.DB", "XXX.DB", true}, {"a.db", "A.DB", true},
      {"CUST", "CUST.DB", false}, {"CUST.", "CUST", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + c.name);
    EXPECT_EQ(OSWILDMATCH(c.pattern, c.name), c.match);
  }
}

TEST_F(OsLayerTest, DriveCIsTheOnlyDriveAndHoldsTheWorkingDirectory) {
  TestDir dir;
  std::string want = dir.path().substr(1);
  for (char& ch : want) ch = ch == '/' ? '\\' : ch;
  char buf[256];
  for (std::int16_t drive : {0, 3}) {
    SCOPED_TRACE(drive);
    ASSERT_EQ(OSGETCURDIR(drive, buf), 0);
    EXPECT_EQ(std::string(buf), want);
    EXPECT_EQ(DRIVEREADY(drive), 1);
  }
  for (std::int16_t drive : {1, 2, 4, 26}) {
    SCOPED_TRACE(drive);
    EXPECT_EQ(OSGETCURDIR(drive, buf), -1);
    INT_ERROR_CODE = 1;
    EXPECT_EQ(DRIVEREADY(drive), 0);
    EXPECT_EQ(INT_ERROR_CODE, 0);
  }
  EXPECT_EQ(OSGETCURDIR(0, std::span<char>(buf, want.size())), -1);  // no room for the NUL
  EXPECT_EQ(OSGETDISK(), 2);
  EXPECT_EQ(OSISWRITABLE("anything"), 1);
  mkdir("Sub", 0777);
  EXPECT_NE(OSISDOSDIR("SUB"), 0);
  EXPECT_EQ(OSISDOSDIR("none"), 0);
  ASSERT_EQ(chdir("/"), 0);
  ASSERT_EQ(OSGETCURDIR(0, buf), 0);
  EXPECT_STREQ(buf, "");
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
}

// Only drive C exists: a name on any other drive is never looked up on the
// host, not even where a folder of the drive's name lies in the working
// directory. Every call fails as on an invalid drive (DOS error 15).
TEST_F(OsLayerTest, NamesOnAnotherDriveNeverReachTheHost) {
  TestDir dir;
  mkdir("d:", 0777);
  mkdir("d:/DATA", 0777);
  std::FILE* f = std::fopen("d:/DATA/CUST.DB", "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  OSINIT(20);
  for (const char* name : {"d:\\DATA\\CUST.DB", "D:DATA\\CUST.DB", "d:DATA/CUST.DB"}) {
    SCOPED_TRACE(name);
    std::int16_t h = 0;
    EXPECT_EQ(OSOPENRW(name, OSDENYNONE, &h), PXERR_DRIVENOTREADY);
    EXPECT_EQ(AVAILHANDLES, 20);
    EXPECT_NE(OSCREATE(name, &h), 0);
    EXPECT_EQ(AVAILHANDLES, 20);
    EXPECT_NE(OSUNLINK(name), 0);
    EXPECT_EQ(OSISDOSDIR("d:\\DATA"), 0);
    OSSEARCH search{};
    EXPECT_EQ(OSDIRFIRST(name, &search), -1);
  }
  struct stat st;
  EXPECT_EQ(stat("d:/DATA/CUST.DB", &st), 0) << "the host file was touched";
  EXPECT_EQ(st.st_size, 0);
  EXPECT_NE(stat("d:DATA", &st), 0) << "a host file was created";
  EXPECT_NE(stat("D:DATA", &st), 0) << "a host file was created";
}

TEST_F(OsLayerTest, DriveLettersToNumbers) {
  static const struct {
    int c;
    std::int16_t n;
  } cases[] = {{'A', 1}, {'a', 1}, {'c', 3}, {'Z', 26}, {0, 0}, {-5, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.c);
    EXPECT_EQ(LETTERTONUMBER(c.c), c.n);
  }
}

}  // namespace
