// The host stand-in for the DOS file services: names, errors, text mode.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "platform/platform.h"
#include "tests/support/dbfwriter.h"
#include "tests/support/testdir.h"

namespace {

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
    EXPECT_EQ(PlatHostPath(c.dos), c.host);
  }
  std::string rooted = "C:" + dir.path() + "/DATA/cust.db";
  for (char& ch : rooted) ch = ch == '/' ? '\\' : ch;
  EXPECT_EQ(PlatHostPath(rooted.c_str()), dir.path() + "/Data/CUST.DB");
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
