// -f dos against basetext itself, on every table that basetext's own tests
// write: the tests run once with their fixture writer keeping a copy of
// every file, then each copy is exported by both programs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "tests/support/dbfwriter.h"
#include "tests/support/testdir.h"

namespace fs = std::filesystem;

TEST(TablecatDos, ByteForByteWhatBasetextWritesOnEveryTableOfItsTests) {
  TestDir dir;
  std::string copies = dir.File("copies");
  KeepFixtureCopies(BASETEXT_TESTS_PATH, copies);
  int compared = 0, refusedByBoth = 0;
  for (const auto& set : fs::directory_iterator(copies)) {
    for (const auto& file : fs::directory_iterator(set.path())) {
      SCOPED_TRACE(file.path().string());
      fs::path work = dir.File("work");
      fs::remove_all(work);
      fs::create_directories(work);
      fs::copy_file(file.path(), work / "T.DBF");
      fs::current_path(work);
      FullRun basetext = RunFull(BASETEXT_PATH, {"T.DBF"});
      FullRun tablecat = RunFull(TABLECAT_PATH, {"-q", "-f", "dos", "-o", "out.dos", "T.DBF"});
      if (basetext.status == 0) {
        EXPECT_EQ(tablecat.status, 0) << tablecat.err;
        EXPECT_EQ(ReadFile("out.dos"), ReadFile("T.TXT"));
        ++compared;
      } else {
        // What basetext refuses, or stops inside, tablecat does not
        // convert either: no output at all.
        EXPECT_EQ(tablecat.status, 1);
        EXPECT_FALSE(fs::exists("out.dos"));
        ++refusedByBoth;
      }
      fs::current_path(dir.path());
    }
  }
  // The suite writes a few dozen tables; a handful of them are damaged.
  EXPECT_GE(compared, 20);
  EXPECT_GE(refusedByBoth, 3);
}
