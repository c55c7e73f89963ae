// tablecat's code page end to end when no table declares one: its text
// read as UTF-8 when it is UTF-8 and as cp437 (or -E) with a warning when
// it is not, on .DBF tables of both readers and on .DB tables; -e and the
// declaring tables left as they were; the code pages that compose.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/dbfwriter.h"
#include "tests/support/famwriter.h"
#include "tests/support/pxwriter.h"
#include "tests/support/testdir.h"

namespace {

FullRun Tablecat(const std::vector<std::string>& args) { return RunFull(TABLECAT_PATH, args); }

const std::string kNotUtf8 = "tablecat: T.DBF: no code page declared and the text is not UTF-8: read as cp437; "
                             "name the right one with -e (for example -e cp1252)\n";

// T.DBF, plain dBase III+: a C field V of `width` bytes, one record a
// value, those named in `deleted` marked deleted; byte 29 `ldid`.
void Dbf(const std::vector<std::string>& values, int width = 8, const std::string& name = "V",
         std::uint8_t ldid = 0, const std::vector<std::size_t>& deleted = {}) {
  DbfSpec s;
  s.fields = {{name, 'C', width, 0}};
  for (const std::string& v : values) s.records.push_back({{v}});
  for (std::size_t d : deleted) s.records[d].deleted = true;
  std::string bytes = BuildDbf(s);
  bytes[29] = static_cast<char>(ldid);
  WriteFile("T.DBF", bytes);
}

// T.DBF with T.DBT: a C field C holding `text` and a memo field M.
void MemoDbf(const std::string& text, const std::string& memo) {
  MemoFile dbt = BuildDbt3({memo});
  FamSpec s;
  s.version = 0x83;
  s.fields = {{"C", 'C', 6}, {"M", 'M', 10}};
  s.records = {{{text, MemoDigits(dbt.blocks[0])}}};
  WriteFile("T.DBF", BuildFam(s));
  WriteFile("T.DBT", dbt.bytes);
}

// T.DB (with T.PX when keyed): an alpha field A of `width` bytes.
void Db(const std::vector<std::string>& values, std::uint16_t keys = 0, std::uint8_t width = 8) {
  PxTableSpec t;
  t.fields = {PxAlphaField("A", width)};
  t.keyFields = keys;
  for (const std::string& v : values) t.records.push_back({{PxAlpha(v)}, {}});
  WritePxTable("T.DB", t);
  if (keys != 0) WritePxIndex("T.PX", t);
}

}  // namespace

TEST(TablecatCodePage, WhatTheTextSaysWhenNothingDeclaresACodePage) {
  const std::string dbErr = "tablecat: T.DB: no code page declared and the text is not UTF-8: read as cp437; "
                            "name the right one with -e (for example -e cp1252)\n";
  static const struct {
    const char* what;
    std::function<void()> write;
    std::vector<std::string> args;
    const char* out;   // csv
    const char* name;  // --schema's code page and why
    const char* from;
    std::string err;
  } cases[] = {
      {"ascii", [] { Dbf({"plain"}); }, {}, "V\nplain\n", "cp437", "default", ""},
      {"utf-8 name and values", [] { Dbf({"caf\xC3\xA9", "\xD0\x90\xD0\x91"}, 8, "N\xC3\x89"); }, {},
       "N\xC3\x89\ncaf\xC3\xA9\n\xD0\x90\xD0\x91\n", "utf-8", "detected", ""},
      {"cp1252 bytes", [] { Dbf({"caf\xE9"}); }, {}, "V\ncaf\xCE\x98\n", "cp437", "default", kNotUtf8},
      {"utf-8, then a record that is not", [] { Dbf({"caf\xC3\xA9", "\x82t\x82"}); }, {},
       "V\ncaf\xE2\x94\x9C\xE2\x8C\x90\n\xC3\xA9t\xC3\xA9\n", "cp437", "default", kNotUtf8},
      {"overlong form", [] { Dbf({"\xC0\xAF"}); }, {}, "V\n\xE2\x94\x94\xC2\xBB\n", "cp437", "default", kNotUtf8},
      {"surrogate", [] { Dbf({"\xED\xA0\x80"}); }, {}, "V\n\xCF\x86\xC3\xA1\xC3\x87\n", "cp437", "default", kNotUtf8},
      {"utf-8 cut by the field's end", [] { Dbf({"ab\xE2\x82"}, 4); }, {}, "V\nab\xEF\xBF\xBD\n", "utf-8", "detected",
       "tablecat: T.DBF: 2 bytes of field V are not defined in utf-8: written as U+FFFD (-e names another code page)\n"},
      {"utf-8 cut inside the field", [] { Dbf({"ab\xE2\x82"}, 6); }, {}, "V\nab\xCE\x93\xC3\xA9\n", "cp437", "default",
       kNotUtf8},
      {"only a deleted record not ascii", [] { Dbf({"plain", "caf\xC3\xA9"}, 8, "V", 0, {1}); }, {}, "V\nplain\n",
       "utf-8", "detected", ""},
      {"cp1252 only in a deleted record", [] { Dbf({"plain", "caf\xE9"}, 8, "V", 0, {1}); }, {}, "V\nplain\n",
       "cp437", "default", kNotUtf8},
      {"ascii, utf-8, then not utf-8", [] { Dbf({"plain", "caf\xC3\xA9", "\x82"}); }, {},
       "V\nplain\ncaf\xE2\x94\x9C\xE2\x8C\x90\n\xC3\xA9\n", "cp437", "default", kNotUtf8},
      {"utf-8 only in a memo", [] { MemoDbf("plain", "na\xC3\xAFve"); }, {}, "C,M\nplain,na\xC3\xAFve\n", "utf-8",
       "detected", ""},
      {"a memo not utf-8", [] { MemoDbf("plain", "caf\x82"); }, {}, "C,M\nplain,caf\xC3\xA9\n", "cp437", "default",
       kNotUtf8},
      {"a field not utf-8 decides before the memo", [] { MemoDbf("\x82", "na\xC3\xAFve"); }, {},
       "C,M\n\xC3\xA9,na\xE2\x94\x9C\xC2\xBBve\n", "cp437", "default", kNotUtf8},
      {"-E", [] { Dbf({"caf\xE9"}); }, {"-E", "1252"}, "V\ncaf\xC3\xA9\n", "cp1252", "-E",
       "tablecat: T.DBF: no code page declared and the text is not UTF-8: read as cp1252; name the right one with "
       "-e (for example -e cp1252)\n"},
      {"-E on ascii", [] { Dbf({"plain"}); }, {"--default-encoding", "cp1252"}, "V\nplain\n", "cp437", "default", ""},
      {"-E leaves utf-8 as it is", [] { Dbf({"caf\xC3\xA9"}); }, {"-E", "cp1252"}, "V\ncaf\xC3\xA9\n", "utf-8",
       "detected", ""},
      {"-e over -E", [] { Dbf({"caf\x82"}); }, {"-E", "cp1252", "-e", "cp850"}, "V\ncaf\xC3\xA9\n", "cp850", "-e", ""},
      {"-E leaves a declaring table", [] { Dbf({"caf\xE9"}, 8, "V", 0x57); }, {"-E", "cp850"}, "V\ncaf\xC3\xA9\n",
       "cp1252", "language driver 0x57", ""},
      {"-e cp1255, a one-letter name", [] { Dbf({"\xE0\xE1", "plain"}, 8, "N"); }, {"-e", "cp1255"},
       "N\n\xD7\x90\xD7\x91\nplain\n", "cp1255", "-e", ""},
      {"language driver 0x7d, cp1255", [] { Dbf({"\xF9\xD1"}, 8, "N", 0x7d); }, {}, "N\n\xEF\xAC\xAA\n", "cp1255",
       "language driver 0x7d", ""},
      {"-e cp1258, letters with their marks", [] { Dbf({"Vi\xEA\xF2t"}, 8, "N"); }, {"-e", "cp1258"},
       "N\nVi\xE1\xBB\x87t\n", "cp1258", "-e", ""},
      {".DB ascii", [] { Db({"plain"}); }, {}, "A\nplain\n", "cp437", "default", ""},
      {".DB utf-8 in its last record, keyed", [] { Db({"a", "b", "c\xC3\xA9"}, 1); }, {}, "A\na\nb\nc\xC3\xA9\n",
       "utf-8", "detected", ""},
      {".DB utf-8 in its middle record, keyed", [] { Db({"a", "b\xC3\xA9", "c"}, 1); }, {}, "A\na\nb\xC3\xA9\nc\n",
       "utf-8", "detected", ""},
      {".DB not utf-8", [] { Db({"caf\x82"}); }, {}, "A\ncaf\xC3\xA9\n", "cp437", "default", dbErr},
      {".DB utf-8 cut by the field's end", [] { Db({"ab\xC3"}, 0, 3); }, {}, "A\nab\xEF\xBF\xBD\n", "utf-8",
       "detected",
       "tablecat: T.DB: 1 byte of field A is not defined in utf-8: written as U+FFFD (-e names another code page)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestDir dir;
    c.write();
    std::string table = std::string(c.what).rfind(".DB ", 0) == 0 ? "T.DB" : "T.DBF";
    std::vector<std::string> args = c.args;
    args.push_back(table);
    FullRun r = Tablecat(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    args.insert(args.begin(), "--schema");
    FullRun schema = Tablecat(args);
    EXPECT_NE(schema.out.find(std::string("\"codepage\":{\"name\":\"") + c.name + "\",\"from\":\"" + c.from + "\"}"),
              std::string::npos)
        << schema.out;
  }
}

// dos writes the stored bytes and decodes nothing: no text is surveyed
// and no code page assumed.
TEST(TablecatCodePage, DosNeedsNoCodePage) {
  TestDir dir;
  Dbf({"caf\xE9"});
  FullRun r = Tablecat({"-f", "dos", "T.DBF"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("caf\xE9"), std::string::npos);
  EXPECT_EQ(r.err, "");
}

TEST(TablecatCodePage, AnUnknownDefaultEncodingIsAUsageError) {
  TestDir dir;
  Dbf({"plain"});
  FullRun r = Tablecat({"-E", "klingon", "T.DBF"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("unknown code page 'klingon'"), std::string::npos) << r.err;
}

// A keyed .DB table of many blocks whose first text above ASCII comes in
// its middle: the survey then runs on the reader's own table handle,
// which must go on from the record it stood on.
TEST(TablecatCodePage, ADbTableGoesOnWhereItsSurveyFoundIt) {
  TestDir dir;
  std::vector<std::string> values;
  for (int i = 0; i < 3000; ++i) values.push_back("r" + std::to_string(10000 + i) + (i == 1500 ? "\xC3\xA9" : ""));
  Db(values, 1);
  FullRun detected = Tablecat({"T.DB"});
  FullRun named = Tablecat({"-e", "utf-8", "T.DB"});
  EXPECT_EQ(detected.status, 0) << detected.err;
  EXPECT_EQ(detected.err, "");
  std::string expected = "A\n";
  for (const std::string& v : values) expected += v + "\n";
  EXPECT_EQ(named.out, expected);
  EXPECT_EQ(detected.out, expected);
}
