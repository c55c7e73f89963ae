// Table names: splitting and joining paths, extensions, the canonical full
// name on the host's one drive, and the name rules with their error codes.
#include "engine/catalogue/names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/oslayer.h"
#include "tests/engine/core/coretest.h"
#include "tests/support/testdir.h"

namespace {

namespace fs = std::filesystem;

// The working directory as the drive's current directory: components
// joined by backslashes, no leading separator.
std::string DosCwd() {
  std::string cwd = fs::current_path().string();
  // At the root the path is nothing but slashes and the search gives npos. substr would throw
  // std::out_of_range for that, so the string's size is used instead and the result is empty.
  // Otherwise "/tmp/t1" keeps "tmp/t1", which the loop turns into "tmp\t1".
  std::string dos = cwd.substr(cwd.find_first_not_of('/') == std::string::npos
                                   ? cwd.size()
                                   : cwd.find_first_not_of('/'));
  for (char& c : dos) c = c == '/' ? '\\' : c;
  return dos;
}

// Calls REALNAME without a catch point, so it suits only names expected to succeed: a raise on an
// empty exception stack stops the program. Names expected to fail go through Caught instead.
std::string Real(const std::string& src) {
  std::array<char, NAMEBUFSIZE> out{};
  REALNAME(out.data(), src.c_str());
  return out.data();
}

// ASSERT_NE leaves only this helper, so after a failed open the calling test is marked as failed
// but still runs on.
void Touch(const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

// Takes from CoreTest the reset of the error code, the exception stack and the hooks. It supplies
// no directory, so a test that creates files declares its own TestDir.
class NamesTest : public CoreTest {};

// A dot counts only after the last separator, and both slashes separate: in "a.b\c" the dot
// belongs to the directory, so the name gains ".DB" instead of losing "b\c". Among several dots
// the last one decides, so "c.x.y" has the extension "y".
TEST_F(NamesTest, ExtensionsChangeOnlyInTheFinalComponent) {
  static const struct {
    const char* path;
    const char* withDb;
    const char* zapped;
    const char* ext;
  } cases[] = {
      {"a.b\\c", "a.b\\c.DB", "a.b\\c", ""},
      {"a.b/c", "a.b/c.DB", "a.b/c", ""},
      {"c.old", "c.DB", "c", "old"},
      {"c.", "c.DB", "c", ""},
      {"c.x.y", "c.x.DB", "c.x", "y"},
      {"", ".DB", "", ""},
      {"c:\\d\\CUST.DB", "c:\\d\\CUST.DB", "c:\\d\\CUST", "DB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::array<char, NAMEBUFSIZE> buf{};
    CHGEXTDB(buf.data(), c.path);
    EXPECT_STREQ(buf.data(), c.withDb);
    // ZAPEXT shortens the text in place and needs a writable copy. The std::string does not learn
    // of its new length, which is why the check compares c_str() and not the string object.
    std::string zapped = c.path;
    ZAPEXT(zapped.data());
    EXPECT_STREQ(zapped.c_str(), c.zapped);
    GETEXTNODOT(buf.data(), c.path);
    EXPECT_STREQ(buf.data(), c.ext);
  }
  // A null pointer must simply be tolerated. There is no result to check; a crash is the failure.
  ZAPEXT(nullptr);
  // In place, the buffer being both source and destination.
  std::array<char, NAMEBUFSIZE> same{"TAB.X01"};
  CHGEXT(same.data(), same.data(), "Y01");
  EXPECT_STREQ(same.data(), "TAB.Y01");
  // The comparison ignores case but takes the whole extension: "dbx" does not match "DB", and
  // neither does a "db" inside a directory name.
  EXPECT_EQ(ISEXTEQUAL("cust.db", "DB"), 1);
  EXPECT_EQ(ISEXTEQUAL("cust.dbx", "DB"), 0);
  EXPECT_EQ(ISEXTEQUAL("a.db\\cust", "DB"), 0);
}

// The drive keeps its colon, the directory its closing separator and the extension its dot. No
// character is lost, so joining the parts must restore the path exactly: "D:x.y.z" gives "D:", "",
// "x.y" and ".z".
TEST_F(NamesTest, PathsSplitIntoFourPartsAndJoinAgain) {
  static const struct {
    const char* path;
    const char *drive, *dir, *name, *ext;
  } cases[] = {
      {"c:\\d\\CUST.DB", "c:", "\\d\\", "CUST", ".DB"},
      {"CUST", "", "", "CUST", ""},
      {"a/b.c/d", "", "a/b.c/", "d", ""},
      {"D:x.y.z", "D:", "", "x.y", ".z"},
      {"c:", "c:", "", "", ""},
      {"\\", "", "\\", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::array<char, NAMEBUFSIZE> drive{}, dir{}, name{}, ext{}, joined{};
    PARSEFILENAME(c.path, drive.data(), dir.data(), name.data(), ext.data());
    EXPECT_STREQ(drive.data(), c.drive);
    EXPECT_STREQ(dir.data(), c.dir);
    EXPECT_STREQ(name.data(), c.name);
    EXPECT_STREQ(ext.data(), c.ext);
    MAKEFILENAME(joined.data(), drive.data(), dir.data(), name.data(), ext.data());
    EXPECT_STREQ(joined.data(), c.path);
    // The directory is the drive and directory parts together, "c:\d\" for "c:\d\CUST.DB", and it
    // is empty for a bare "CUST".
    EXTRACTDIR(joined.data(), c.path);
    EXPECT_EQ(std::string(joined.data()), std::string(c.drive) + c.dir);
  }
}

TEST_F(NamesTest, FullNamesOnTheHostDrive) {
  TestDir dir;
  const std::string cur = "\\" + DosCwd() + "\\";
  static const struct {
    const char* src;
    std::string expected;  // "@" stands for the current directory
  } cases[] = {
      {"CUST.DB", "c:@CUST.DB"},
      {"\\CUST.DB", "c:\\CUST.DB"},
      {"C:CUST.DB", "c:@CUST.DB"},
      {"c:Sub\\Cust.db", "c:@Sub\\Cust.db"},
      {"DATA\\..\\CUST.DB", "c:@DATA\\..\\CUST.DB"},
      {"\\a//b\\..\\X.DB", "c:\\a//b\\..\\X.DB"},  // an absolute directory stays as given
      {"d:\\CUST.DB", "d:\\CUST.DB"},              // no drive test without a relative part
      {"C:\\X", "c:\\X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    std::string expected = c.expected;
    // Only relative names carry the mark. Rooted ones have none and are compared as written, which
    // shows that no working directory was joined in.
    if (auto at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, cur);
    EXPECT_EQ(Real(c.src), expected);
  }
  // REALNAME does not resolve "..", so two spellings of one file keep different full names. Equal
  // full names mean the same file, but different ones do not prove different files.
  EXPECT_NE(Real("DATA\\..\\CUST.DB"), Real("CUST.DB"));
  // Source and destination may be one buffer.
  std::array<char, NAMEBUFSIZE> same{"CUST.DB"};
  REALNAME(same.data(), same.data());
  EXPECT_EQ(std::string(same.data()), "c:" + cur + "CUST.DB");
}

// Here the DOS form of the working directory is empty. Putting a backslash on each side of it, as
// the other tests do, would give two in a row, while the full name must hold just one.
TEST_F(NamesTest, AtTheRootTheCurrentDirectoryIsJustABackslash) {
  const fs::path before = fs::current_path();
  fs::current_path("/");
  std::string got = Real("CUST.DB");
  // The working directory belongs to the whole process, so it is put back before the result is
  // checked and before another test runs.
  fs::current_path(before);
  EXPECT_EQ(got, "c:\\CUST.DB");
}

// The drive letter may be in either case, a digit counts as a drive too, and a bare "z:" is a
// relative name without a file part. In each case REALNAME unwinds instead of returning.
TEST_F(NamesTest, ARelativeNameOnAnotherDriveEndsTheCallWithDriveNotReady) {
  for (const char* src : {"d:CUST.DB", "A:CUST", "1:CUST", "z:"}) {
    SCOPED_TRACE(src);
    // Cleared on each pass, so that the code left by the previous name cannot satisfy the check.
    PX_ERROR_CODE = 0;
    std::array<char, NAMEBUFSIZE> out{};
    EXPECT_EQ(Caught([&] { REALNAME(out.data(), src); }), EX_ENGINE);
    EXPECT_EQ(PX_ERROR_CODE, PXERR_DRIVENOTREADY);
  }
}

// A join that would pass 64 characters could keep to them only by cutting
// its left operand, which names another directory: a working directory
// deeper than a DOS directory can be, or a relative part that takes the
// whole past 64 characters, ends the call with 114.
TEST_F(NamesTest, JoinsThatWouldPassSixtyFourCharactersEndTheCall) {
  TestDir dir;
  const std::size_t base = DosCwd().size();
  // The shortest case needs a directory of 58 characters, built from the base, a separator and
  // some filler. A base above 57 would make the unsigned subtraction below wrap round and ask for
  // a gigantic string.
  ASSERT_LT(base + 2, 58u) << "temporary directory too deep for this test";
  // The budget of 64 covers the directory part alone. With a 62-character directory the full name
  // is 2 for "c:", 64 for the directory and 7 for "CUST.DB", 73 in all, and it is still accepted.
  static const struct {
    std::size_t curLen;  // of the working directory's DOS form
    const char* src;
    bool fits;
  } cases[] = {
      {62, "CUST.DB", true},        // "\cur\" is 64 characters
      {63, "CUST.DB", false},       // the closing backslash would be cut
      {69, "CUST.DB", false},       // the directory alone is past the budget
      {58, "SUB\\CUST.DB", true},   // 60 + 4 = 64
      {59, "SUB\\CUST.DB", false},  // 61 + 4 = 65
      {62, "SUB\\CUST.DB", false},
  };
  const fs::path before = fs::current_path();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.curLen) + " " + c.src);
    // The filler brings the path to exactly curLen: with a base of 20 and a target of 62 it is 41
    // letters, since 20 + 1 + 41 = 62. The 1 is the separator.
    fs::path sub = before / std::string(c.curLen - base - 1, 'q');
    fs::create_directory(sub);
    fs::current_path(sub);
    const std::string cur = DosCwd();
    ASSERT_EQ(cur.size(), c.curLen);
    std::array<char, NAMEBUFSIZE> out{};
    PX_ERROR_CODE = 0;
    std::int16_t caught = Caught([&] { REALNAME(out.data(), c.src); });
    fs::current_path(before);
    if (c.fits) {
      EXPECT_EQ(caught, 0);
      EXPECT_EQ(std::string(out.data()), "c:\\" + cur + "\\" + c.src);
    } else {
      EXPECT_EQ(caught, EX_ENGINE);
      EXPECT_EQ(PX_ERROR_CODE, PXERR_INVALIDDIRNAME);
    }
  }
}

// A host name holding a backslash has no DOS form: its backslash would read
// as a separator and the name would lead to another directory.
TEST_F(NamesTest, AWorkingDirectoryWithoutDosFormIsRefused) {
  TestDir dir;
  fs::create_directories("a/b");  // where the backslash would lead
  fs::create_directory("a\\b");
  const fs::path before = fs::current_path();
  // The results are gathered while the process stands in this directory and are checked only after
  // it has left again.
  fs::current_path("a\\b");
  std::array<char, 256> buf{};
  std::int16_t answer = OSGETCURDIR(0, buf);
  std::int16_t ready = DRIVEREADY(0);
  std::array<char, NAMEBUFSIZE> out{};
  PX_ERROR_CODE = 0;
  // A relative name needs the working directory and so raises, hence Caught. The rooted name below
  // never needs it and can go through Real.
  std::int16_t relative = Caught([&] { REALNAME(out.data(), "CUST.DB"); });
  // Saved at once, because PX_ERROR_CODE is a global that later calls may change.
  std::int16_t code = PX_ERROR_CODE;
  std::string rooted = Real("\\CUST.DB");
  fs::current_path(before);
  EXPECT_EQ(answer, OSCURDIRNODOSFORM);
  EXPECT_EQ(ready, 1);  // the drive answered
  EXPECT_EQ(relative, EX_ENGINE);
  EXPECT_EQ(code, PXERR_INVALIDDIRNAME);
  EXPECT_EQ(rooted, "c:\\CUST.DB");  // no working directory is joined in
}

// The caller gives the name without an extension and VALTBLNAME adds ".DB". A name part may have 8
// characters but not 9. An existing file of that name is no obstacle, while an existing directory
// is, hence PLAIN.DB and DIRT.DB.
TEST_F(NamesTest, TableNameValidation) {
  TestDir dir;
  fs::create_directory("DIRT.DB");
  Touch("PLAIN.DB");
  const std::string cur = "c:\\" + DosCwd() + "\\";
  // Rooted, so that no current directory is joined in front.
  const std::string name62 = "\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGG";
  // Not static, unlike the other case tables: one entry points into the local string name62, and a
  // static table would keep that pointer after the string is gone.
  const struct {
    const char* name;
    std::int16_t ok;
    std::string full;  // after the current directory, when ok
  } cases[] = {
      {"CUST", 1, "CUST.DB"},
      {"PLAIN", 1, "PLAIN.DB"},
      {"ABCDEFGH", 1, "ABCDEFGH.DB"},
      {"ABCDEFGHI", 0, ""},
      {name62.c_str(), 1, ""},
      {"sub\\$#&@!%()", 1, "sub\\$#&@!%().DB"},
      {"-{}'`_^~", 1, "-{}'`_^~.DB"},
      {"DATA/CUST", 0, ""},
      {"DATA\\\\CUST", 0, ""},
      {"MY CUST", 0, ""},
      {"DA TA\\CUST", 0, ""},
      {"1:CUST", 0, ""},
      {"CUST.DB", 0, ""},
      {"A+B", 0, ""},
      {"A,B", 0, ""},
      {"A:B\\C:D", 0, ""},
      {"CUST\xE9", 0, ""},
      {"DIRT", 0, ""},
      {"", 0, ""},
  };
  // Six parts of 9 characters and one of 8 make 62, the longest name accepted. The "G" appended
  // further down brings the last part to 8 letters, which is still allowed, so it is the total of
  // 63 that gets refused.
  ASSERT_EQ(name62.size(), 62u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PX_ERROR_CODE = 0;
    std::array<char, NAMEBUFSIZE> out{};
    EXPECT_EQ(VALTBLNAME(c.name, out.data()), c.ok);
    // The code is recorded only on refusal; a valid name leaves the 0 set above.
    EXPECT_EQ(PX_ERROR_CODE, c.ok ? 0 : PXERR_INVALIDTABLENAME);
    if (c.ok) {
      // An empty `full` marks the rooted name, which gains only the drive and the extension: 2 +
      // 62 + 3 = 67 characters. The others also get the current directory in front.
      EXPECT_EQ(out.data(), c.full.empty() ? "c:" + std::string(c.name) + ".DB" : cur + c.full);
    }
  }
  std::array<char, NAMEBUFSIZE> out{};
  EXPECT_EQ(VALTBLNAME(nullptr, out.data()), 0);
  EXPECT_EQ(VALTBLNAME((name62 + "G").c_str(), out.data()), 0);
  EXPECT_EQ(PX_ERROR_CODE, PXERR_INVALIDTABLENAME);
  // An absolute name on another drive only fails later, at the drive test.
  EXPECT_EQ(VALTBLNAME("d:\\CUST", out.data()), 1);
  EXPECT_STREQ(out.data(), "d:\\CUST.DB");
}

// With the flag at 0 any extension is refused; with 1 it may have up to three characters, or none
// as in "R.". Two separators in a row are refused, even of different kinds. An empty name passes
// here although VALTBLNAME refuses it, so that check does not rest on this one alone.
TEST_F(NamesTest, CheckNameLimitsAndTheExtensionFlag) {
  static const struct {
    const char* name;
    std::int16_t extOk, valid;
  } cases[] = {
      {"", 0, 1},
      {"REPORT.TXT", 1, 1},
      {"REPORT.TXT", 0, 0},
      {"REPORT.TEXT", 1, 0},
      {"R.", 1, 1},
      {"R.T T", 1, 0},
      {"c:\\A\\B.X", 1, 1},
      {"\\\\A", 0, 0},
      {"A\\/B", 0, 0},
      {".\\A", 0, 1},
      {"c:", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CHECKNAME(c.name, c.extOk), c.valid);
  }
  EXPECT_EQ(std::string(NAMEPUNCT).size(), 18u);
  for (char p : std::string(NAMEPUNCT)) {
    // A dot or a backslash would be read as the start of an extension or the end of a directory,
    // not as a character of the name, so the loop cannot test them this way.
    if (p == '.' || p == '\\') continue;
    const std::string name = std::string("A") + p;
    SCOPED_TRACE(name);
    EXPECT_EQ(CHECKNAME(name.c_str(), 0), 1);
  }
  // Everything else of the printable punctuation is refused.
  for (char p : std::string(" \"*+,/:;<=>?[]|")) {
    // Two letters come first because of the colon: "A:" would be a bare drive, which is valid,
    // while "AB:" is not.
    const std::string name = std::string("AB") + p;
    SCOPED_TRACE(name);
    EXPECT_EQ(CHECKNAME(name.c_str(), 0), 0);
  }
}

// There are two refusal codes. A bad character or an extension that is too long gives the file
// name code, while an empty name or one that stands for a directory gives the table name code.
TEST_F(NamesTest, FileNameValidation) {
  TestDir dir;
  fs::create_directory("SUBD");
  static const struct {
    const char* name;
    std::int16_t ok;
    PXCODE code;
  } cases[] = {
      {"REPORT.TXT", 1, 0},
      {"REPORT.TEXT", 0, PXERR_INVALIDFILENAME},
      {"A B.TXT", 0, PXERR_INVALIDFILENAME},
      {"SUBD", 0, PXERR_INVALIDTABLENAME},
      {"SUBD\\", 0, PXERR_INVALIDTABLENAME},
      {"", 0, PXERR_INVALIDTABLENAME},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PX_ERROR_CODE = 0;
    EXPECT_EQ(ISVALFILENAME(c.name), c.ok);
    EXPECT_EQ(PX_ERROR_CODE, c.code);
  }
}

// An empty path, a bare drive and anything ending in a backslash count as directories without a
// look at the disk: no "x" exists here. Other names must match an existing directory, regardless
// of case, and keep the spelling they were given.
TEST_F(NamesTest, DirectoriesAreRecognisedAndGetTheirBackslash) {
  TestDir dir;
  fs::create_directory("SUBD");
  Touch("F.DB");
  static const struct {
    const char* path;
    std::int16_t isDir;
    const char* after;
  } cases[] = {
      {"", 1, ""},          {"c:", 1, "c:"},         {"x\\", 1, "x\\"},
      {"SUBD", 1, "SUBD\\"}, {"subd", 1, "subd\\"},  {"F.DB", 0, "F.DB"},
      {"NONE", 0, "NONE"},  {"x/", 0, "x/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // ISDIRNAME may append a backslash to the caller's text, so it needs a writable buffer with
    // room for one more character, not the literal itself.
    std::array<char, NAMEBUFSIZE> path{};
    std::snprintf(path.data(), path.size(), "%s", c.path);
    EXPECT_EQ(ISDIRNAME(path.data()), c.isDir);
    EXPECT_STREQ(path.data(), c.after);
  }
}

// The match ignores case and accepts wildcards. SUBD exists but is a directory, so it is not
// found.
TEST_F(NamesTest, FindFileSeesPlainFilesOnly) {
  TestDir dir;
  fs::create_directory("SUBD");
  Touch("CUST.DB");
  EXPECT_EQ(FINDFILE("CUST.DB"), 1);
  EXPECT_EQ(FINDFILE("cust.db"), 1);
  EXPECT_EQ(FINDFILE("*.DB"), 1);
  EXPECT_EQ(FINDFILE("SUBD"), 0);
  EXPECT_EQ(FINDFILE("NONE.DB"), 0);
}

// Unlike REALNAME, which unwinds, CHKDRIVEREADY records the code and returns 0. A path without a
// drive means the current one and is ready.
TEST_F(NamesTest, DriveReadyOnlyForTheHostDrive) {
  static const struct {
    const char* path;
    std::int16_t ready;
  } cases[] = {{"CUST", 1}, {"c:CUST", 1}, {"C:\\X", 1}, {"d:CUST", 0}, {"A:", 0}, {"1:X", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    PX_ERROR_CODE = 0;
    EXPECT_EQ(CHKDRIVEREADY(c.path), c.ready);
    EXPECT_EQ(PX_ERROR_CODE, c.ready ? 0 : PXERR_DRIVENOTREADY);
  }
}

TEST_F(NamesTest, UnlinkDeletesByFullNameOnceInstalled) {
  TestDir dir;
  // CoreTest leaves this hook null, so the test installs it itself; TearDown clears it again.
  UPCALL_REALNAME = REALNAME;
  Touch("GONE.DB");
  EXPECT_EQ(Caught([] { UNLINK2("C:GONE.DB"); }), 0);
  EXPECT_FALSE(fs::exists("GONE.DB"));
}

}  // namespace
