// The host stand-in for the DOS file services: names, errors, text mode.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/dbfwriter.h"
#include "tests/support/testdir.h"

namespace {

std::string Host(const char* dos) {
  std::string path;
  EXPECT_EQ(PlatHostPath(dos, &path), 0) << dos;
  return path;
}

TEST(PlatHostPath, DosNamesFindHostFilesIgnoringCase) {
  TestDir dir;
  mkdir("Data", 0777);
  WriteFile("Data/Cust.db", "x");
  WriteFile("Data/CUST.DB", "y");  // both spellings: the first in byte order wins
  static const struct {
    const char* dos;
    std::string host;
  } cases[] = {
      {"DATA\\CUST.DB", "Data/CUST.DB"},
      {"data\\cust.DB", "Data/CUST.DB"},
      {"c:data/Cust.db", "Data/Cust.db"},
      {"C:DATA\\NEW.DB", "Data/NEW.DB"},  // missing: kept as given
      {"nodir\\x", "nodir/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dos);
    EXPECT_EQ(Host(c.dos), c.host);
  }
  std::string rooted = "C:" + dir.path() + "/DATA/cust.db";
  for (char& ch : rooted) ch = ch == '/' ? '\\' : ch;
  EXPECT_EQ(Host(rooted.c_str()), dir.path() + "/Data/CUST.DB");
}

// Whatever order the directory lists its entries in, the smallest spelling
// in byte order is taken: the variants are made once in rising and once in
// falling byte order, so a lookup that takes the first entry listed fails
// in one of the two.
TEST(PlatHostPath, FirstInByteOrderWinsWhateverTheCreationOrder) {
  TestDir dir;
  const std::vector<std::string> rising = {"CUST.DB", "CuST.DB", "Cust.DB", "Cust.db", "cUST.DB", "cust.db"};
  static const struct {
    const char* dir;
    bool reverse;
  } cases[] = {{"up", false}, {"down", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    mkdir(c.dir, 0777);
    std::vector<std::string> order = rising;
    if (c.reverse) order.assign(rising.rbegin(), rising.rend());
    for (const std::string& name : order) WriteFile(std::string(c.dir) + "/" + name, name);
    std::string dos = std::string(c.dir) + "\\cusT.dB";
    EXPECT_EQ(Host(dos.c_str()), std::string(c.dir) + "/CUST.DB");
  }
}

// Only C: exists. A name on any other drive fails every file call with 15
// and is never taken for a host path: the folder named "D:" here must stay
// unseen, and nothing may be created.
TEST(PlatDrives, OtherDrivesFailEveryFileCall) {
  TestDir dir;
  mkdir("D:", 0777);
  mkdir("d:DATA", 0777);
  WriteFile("D:/DATA.DBF", "table");
  WriteFile("DATA.DBF", "table");
  static const char* const names[] = {"D:\\DATA.DBF", "d:DATA.DBF", "D:/DATA.DBF", "a:\\x", "Z:x"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    std::string path = "unset";
    EXPECT_EQ(PlatHostPath(name, &path), PLAT_EDRIVE);
    EXPECT_EQ(path, "");
    int h = 7;
    EXPECT_EQ(PlatOpenRW(name, &h), PLAT_EDRIVE);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(PlatCreate(name, &h), PLAT_EDRIVE);
    EXPECT_EQ(PlatOpenTextOut(name, &h), PLAT_EDRIVE);
    EXPECT_EQ(PlatUnlink(name), PLAT_EDRIVE);
    EXPECT_FALSE(PlatIsDir(name));
    EXPECT_FALSE(PlatSameFile(name, "DATA.DBF"));
  }
  std::vector<std::string> files = {"left"};
  EXPECT_EQ(PlatListFiles("D:", &files), PLAT_EDRIVE);
  EXPECT_EQ(PlatListFiles("d:\\", &files), PLAT_EDRIVE);
  EXPECT_TRUE(files.empty());
  EXPECT_FALSE(PlatIsDir("d:DATA"));
  EXPECT_EQ(ReadFile("D:/DATA.DBF"), "table");
  EXPECT_EQ(ReadFile("DATA.DBF"), "table");
  struct stat st;
  EXPECT_NE(stat("d:DATA.DBF", &st), 0);
  // C: in either case is the host itself.
  int h = -1;
  ASSERT_EQ(PlatOpenRW("c:DATA.DBF", &h), 0);
  EXPECT_EQ(PlatClose(h), 0);
}

TEST(PlatOpenRW, ErrorsAsDosNumbers) {
  TestDir dir;
  mkdir("sub", 0777);
  int h = -1;
  EXPECT_EQ(PlatOpenRW("missing.db", &h), PLAT_ENOENT);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(PlatOpenRW("nodir\\missing.db", &h), PLAT_ENOPATH);
  EXPECT_EQ(PlatOpenRW("sub", &h), PLAT_EACCES);
  EXPECT_EQ(PlatUnlink("missing.db"), PLAT_ENOENT);
  EXPECT_TRUE(PlatIsDir("SUB"));
  EXPECT_FALSE(PlatIsDir("missing"));
}

// A table file is a regular file. Anything else is refused before it is
// opened (a FIFO would block the first read, /dev/zero would never end).
TEST(PlatOpenRW, OnlyRegularFilesAreTableFiles) {
  TestDir dir;
  ASSERT_EQ(mkfifo("FIFO.DB", 0666), 0);
  ASSERT_EQ(symlink("/dev/zero", "ZERO.DB"), 0);
  mkdir("DIR.DB", 0777);
  WriteFile("PLAIN.DB", "x");
  ASSERT_EQ(symlink("PLAIN.DB", "LINK.DB"), 0);
  static const struct {
    const char* name;
    int rc;
  } cases[] = {
      {"FIFO.DB", PLAT_EACCES}, {"zero.db", PLAT_EACCES}, {"DIR.DB", PLAT_EACCES},
      {"PLAIN.DB", 0},          {"LINK.DB", 0},  // a link to a regular file is one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int h = -1;
    EXPECT_EQ(PlatOpenRW(c.name, &h), c.rc);
    if (c.rc == 0) {
      EXPECT_GT(h, 2);
      EXPECT_EQ(PlatClose(h), 0);
    } else {
      EXPECT_EQ(h, -1);
      EXPECT_EQ(PlatCreate(c.name, &h), c.rc);
    }
  }
  // Output files may go to a device.
  int h = -1;
  ASSERT_EQ(PlatOpenTextOut("ZERO.DB", &h), 0);
  EXPECT_EQ(PlatClose(h), 0);
}

// DOS's read-only attribute: a file without any write permission bit
// opens for writing for nobody, root included, and is not emptied.
TEST(PlatOpenRW, NoWriteBitIsReadOnlyForEveryUser) {
  TestDir dir;
  WriteFile("RO.DB", "keep");
  ASSERT_EQ(chmod("RO.DB", 0444), 0);
  WriteFile("RW.DB", "w");
  ASSERT_EQ(chmod("RW.DB", 0644), 0);
  int h = -1;
  EXPECT_EQ(PlatOpenRW("ro.db", &h), PLAT_EACCES);
  EXPECT_EQ(PlatCreate("RO.DB", &h), PLAT_EACCES);
  EXPECT_EQ(PlatOpenTextOut("RO.DB", &h), PLAT_EACCES);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(ReadFile("RO.DB"), "keep");
  ASSERT_EQ(PlatOpenRW("RW.DB", &h), 0);
  EXPECT_EQ(PlatClose(h), 0);
}

// With the console's descriptors closed by the parent, files still get
// handles above 2 (the engine takes handle 0 for "closed").
TEST(PlatOpenRW, ConsoleDescriptorsAreNeverHandedOut) {
  TestDir dir;
  WriteFile("A.DB", "a");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(0);
    close(1);
    close(2);
    int handles[4] = {-1, -1, -1, -1};
    bool ok = PlatOpenRW("A.DB", &handles[0]) == 0 && PlatCreate("B.DB", &handles[1]) == 0 &&
              PlatOpenTextOut("C.TXT", &handles[2]) == 0 && PlatOpenRW("a.db", &handles[3]) == 0;
    for (int fd : handles) ok = ok && fd > 2;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Host paths as they stand: no case matching, no drive, any character;
// opened for reading, whatever the write bits; still only regular files;
// the handle cannot write.
TEST(PlatOpenReadHost, HostNamesReadOnly) {
  TestDir dir;
  WriteFile("Mixed.db", "m");
  WriteFile("d:odd\\name.db", "o");
  WriteFile("RO.DB", "r");
  ASSERT_EQ(chmod("RO.DB", 0444), 0);
  ASSERT_EQ(mkfifo("FIFO.DB", 0666), 0);
  mkdir("DIR.DB", 0777);
  static const struct {
    const char* path;
    int rc;
  } cases[] = {
      {"Mixed.db", 0},      {"mixed.db", PLAT_ENOENT}, {"d:odd\\name.db", 0}, {"RO.DB", 0},
      {"FIFO.DB", PLAT_EACCES}, {"DIR.DB", PLAT_EACCES}, {"nodir/x.db", PLAT_ENOPATH},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    int h = -1;
    ASSERT_EQ(PlatOpenReadHost(c.path, &h), c.rc);
    if (c.rc != 0) {
      EXPECT_EQ(h, -1);
      continue;
    }
    EXPECT_GT(h, 2);
    char byte = 0;
    std::size_t n = 0;
    EXPECT_EQ(PlatRead(h, &byte, 1, &n), 0);
    EXPECT_EQ(n, 1u);
    EXPECT_NE(PlatWrite(h, "x", 1, &n), 0);
    EXPECT_EQ(PlatClose(h), 0);
  }
  EXPECT_EQ(ReadFile("RO.DB"), "r");
  std::string absolute;
  ASSERT_EQ(PlatAbsoluteHost("a/../b c.db", &absolute), 0);
  EXPECT_EQ(absolute, dir.path() + "/a/../b c.db");
  ASSERT_EQ(PlatAbsoluteHost("/x/./y", &absolute), 0);
  EXPECT_EQ(absolute, "/x/./y");
}

// The companion beside a file: the whole name in any letter case; of
// several, the stem as written wins (the first of those in byte order),
// and several with none so written are named, not chosen.
TEST(PlatSiblingHost, WholeNameInAnyCase) {
  TestDir dir;
  mkdir("d", 0777);
  mkdir("d/dir.x", 0777);
  for (const char* f : {"d/T.px", "d/T.Px", "d/a.b.pX", "d/BARE.px", "d/t.PX", "d/dir.x/N.px", "d/085_TEST.PX",
                        "d/TIE.PX", "d/tie.px", "d/Tie.Px"}) {
    WriteFile(f, "i");
  }
  ASSERT_EQ(symlink("nowhere.px", "d/LOST.px"), 0);
  static const struct {
    const char* path;
    int rc;
    const char* sibling;
    std::vector<std::string> ties;
  } cases[] = {
      {"d/T.DB", 0, "d/T.Px", {}},  // T.Px before T.px; t.PX has the stem in another case
      {"d/t.db", 0, "d/t.PX", {}},
      {"d/a.b.db", 0, "d/a.b.pX", {}},
      {"d/BARE", 0, "d/BARE.px", {}},
      {"d/bare.db", 0, "d/BARE.px", {}},
      {"d/085_test.db", 0, "d/085_TEST.PX", {}},
      {"d/dir.x/N", 0, "d/dir.x/N.px", {}},  // a dot in the directory is no extension
      {"d/tie.DB", 0, "d/tie.px", {}},
      {"d/TiE.DB", PLAT_ENOTUNIQUE, "", {"d/TIE.PX", "d/Tie.Px", "d/tie.px"}},
      {"d/lost.db", PLAT_ENOENT, "", {}},  // a link to nothing is no file
      {"d/U.DB", PLAT_ENOENT, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string sibling = "stale";
    std::vector<std::string> ties = {"stale"};
    EXPECT_EQ(PlatSiblingHost(c.path, "PX", &sibling, &ties), c.rc);
    EXPECT_EQ(sibling, c.sibling);
    EXPECT_EQ(ties, c.ties);
  }
  ASSERT_EQ(chdir("d"), 0);  // a path without a folder looks in the working one
  std::string sibling;
  EXPECT_EQ(PlatSiblingHost("bare.db", "PX", &sibling), 0);
  EXPECT_EQ(sibling, "BARE.px");
  EXPECT_EQ(PlatSiblingHost("TiE.DB", "PX", &sibling), PLAT_ENOTUNIQUE);
  EXPECT_EQ(sibling, "");
}

TEST(PlatSameFile, NamesOfOneHostFile) {
  TestDir dir;
  WriteFile("SAME.TXT", "t");
  WriteFile("OTHER.TXT", "t");
  ASSERT_EQ(symlink("SAME.TXT", "SOFT.TXT"), 0);
  ASSERT_EQ(link("SAME.TXT", "HARD.TXT"), 0);
  mkdir("sub", 0777);
  static const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"SAME.TXT", "SAME.TXT", true},   {"same.TXT", "SAME.txt", true}, {"SOFT.TXT", "SAME.TXT", true},
      {"hard.txt", "SAME.TXT", true},   {"sub\\..\\SAME.TXT", "c:SAME.TXT", true},
      {"OTHER.TXT", "SAME.TXT", false}, {"NEW.TXT", "NEW.TXT", false},  // missing: nothing to overwrite
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    EXPECT_EQ(PlatSameFile(c.a, c.b), c.same);
  }
}

// Positions beyond 4 GiB, on a sparse file: nothing is cut to 32 bits.
TEST(PlatFiles, PositionsBeyondFourGiB) {
  TestDir dir;
  const std::int64_t far = (std::int64_t{5} << 30) + 7;
  int h = -1;
  ASSERT_EQ(PlatCreate("BIG.DB", &h), 0);
  std::int64_t pos = 0;
  ASSERT_EQ(PlatSeek(h, far, 0, &pos), 0);
  EXPECT_EQ(pos, far);
  std::size_t n = 0;
  ASSERT_EQ(PlatWrite(h, "xyz", 3, &n), 0);
  ASSERT_EQ(PlatSeek(h, 0, 2, &pos), 0);
  EXPECT_EQ(pos, far + 3);
  char buf[4] = {};
  ASSERT_EQ(PlatReadAt(h, static_cast<std::uint64_t>(far), buf, 3, &n), 0);
  EXPECT_EQ(std::string(buf, n), "xyz");
  ASSERT_EQ(PlatReadAt(h, static_cast<std::uint64_t>(far) & 0xFFFFFFFFu, buf, 3, &n), 0);
  EXPECT_EQ(std::string(buf, n), std::string(3, '\0'));
  EXPECT_EQ(PlatClose(h), 0);
}

TEST(PlatFiles, ReadWriteSeek) {
  TestDir dir;
  int h = -1;
  ASSERT_EQ(PlatCreate("F.BIN", &h), 0);
  std::size_t n = 0;
  ASSERT_EQ(PlatWrite(h, "a\nb", 3, &n), 0);
  EXPECT_EQ(n, 3u);
  std::int64_t pos = 0;
  ASSERT_EQ(PlatSeek(h, 65535, 0, &pos), 0);
  EXPECT_EQ(pos, 65535);
  ASSERT_EQ(PlatSeek(h, 1, 0, &pos), 0);
  char buf[8] = {};
  ASSERT_EQ(PlatRead(h, buf, sizeof buf, &n), 0);
  EXPECT_EQ(std::string(buf, n), "\nb");
  ASSERT_EQ(PlatReadAt(h, 0, buf, 2, &n), 0);
  EXPECT_EQ(std::string(buf, n), "a\n");
  EXPECT_EQ(PlatClose(h), 0);
  EXPECT_EQ(ReadFile("F.BIN"), "a\nb");
  EXPECT_EQ(PlatUnlink("f.bin"), 0);
}

// Every LF becomes CR LF, also where a LF meets the end of the buffer.
TEST(PlatOpenTextOut, LineFeedsBecomeCrLf) {
  TestDir dir;
  WriteFile("OUT.TXT", std::string(300000, 'z'));
  int h = -1;
  ASSERT_EQ(PlatOpenTextOut("OUT.TXT", &h), 0);
  std::string in, expected;
  for (int i = 0; i < 70000; ++i) {
    std::string piece = i % 3 ? "ab\n" : "\n";
    in += piece;
    expected += i % 3 ? "ab\r\n" : "\r\n";
  }
  std::size_t n = 0;
  for (std::size_t at = 0; at < in.size(); at += 4093) {
    std::size_t len = std::min<std::size_t>(4093, in.size() - at);
    ASSERT_EQ(PlatWrite(h, in.data() + at, len, &n), 0);
    EXPECT_EQ(n, len);
  }
  ASSERT_EQ(PlatClose(h), 0);
  EXPECT_EQ(ReadFile("OUT.TXT"), expected);
}

}  // namespace
