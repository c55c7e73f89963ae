// csv and jsonl read back by Python's own csv and json modules give the
// values the fixture was written with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/dbfwriter.h"
#include "tests/support/testdir.h"

namespace {

// Reads FILE with Python's csv module (or json, one object a line) and
// prints every value as repr() a line, rows ended by "--".
const char kReadBack[] = R"(
import csv, json, sys
kind, path = sys.argv[1], sys.argv[2]
with open(path, newline='', encoding='utf-8') as f:
    if kind == 'csv':
        rows = list(csv.reader(f))
    else:
        rows = []
        for line in f:
            obj = json.loads(line)
            if not rows:
                rows.append(list(obj.keys()))
            rows.append(list(obj.values()))
for row in rows:
    for v in row:
        print(repr(v))
    print('--')
)";

std::string ReadBack(const char* kind, const std::string& path) {
  WriteFile("readback.py", kReadBack);
  FullRun r = RunFull("/usr/bin/python3", {"readback.py", kind, path});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

}  // namespace

TEST(TablecatReadBack, PythonReadsTheValuesTheTableWasWrittenWith) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no python3";
  TestDir dir;
  DbfSpec s;
  s.fields = {{"NAME", 'C', 24, 0}, {"QTY", 'N', 8, 2}, {"WHEN", 'D', 8, 0}, {"OK", 'L', 1, 0}, {"name", 'C', 3, 0}};
  s.records = {{{"Caf\x82 \"Ol\x82\", Inc.", "-12.50", "19930405", "Y", "a"}},
               {{"two\nlines", "", "", "?", ""}},
               {{" lead", "**********", "20000229", "f", "z"}}};
  WriteFile("T.DBF", BuildDbf(s));  // language driver 0: cp437, where 0x82 is e-acute
  ASSERT_EQ(RunFull(TABLECAT_PATH, {"-q", "-o", "t.csv", "T.DBF"}).status, 0);
  ASSERT_EQ(RunFull(TABLECAT_PATH, {"-q", "-f", "jsonl", "-o", "t.jsonl", "T.DBF"}).status, 0);
  EXPECT_EQ(ReadBack("csv", "t.csv"),
            "'NAME'\n'QTY'\n'WHEN'\n'OK'\n'name_2'\n--\n"
            "'Café \"Olé\", Inc.'\n'-12.50'\n'1993-04-05'\n'true'\n'a'\n--\n"
            "'two\\nlines'\n''\n''\n''\n''\n--\n"
            "' lead'\n''\n'2000-02-29'\n'false'\n'z'\n--\n");
  EXPECT_EQ(ReadBack("jsonl", "t.jsonl"),
            "'NAME'\n'QTY'\n'WHEN'\n'OK'\n'name_2'\n--\n"
            "'Café \"Olé\", Inc.'\n-12.5\n'1993-04-05'\nTrue\n'a'\n--\n"
            "'two\\nlines'\nNone\nNone\nNone\n''\n--\n"
            "' lead'\nNone\n'2000-02-29'\nFalse\n'z'\n--\n");
}
