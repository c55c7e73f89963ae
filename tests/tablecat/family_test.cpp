// The tablecat program end to end on dBase-family tables beyond plain
// dBase III+: every type and version through csv, jsonl and --schema,
// memo files of each form and their damage, refused versions, hidden
// system fields, the real tables, and what Python's csv and json modules
// read back. The fixtures' shapes are those dBase III+, dBase IV, FoxPro 2
// and Visual FoxPro write, made by tests/support/famwriter.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/dbfwriter.h"
#include "tests/support/famwriter.h"
#include "tests/support/testdir.h"

namespace {

// Runs the built programs as separate processes and compares their exit status, standard output
// and standard error with literal text. Most tests describe a table as a FamSpec, turn it into
// bytes with BuildFam, write it under a relative name in the folder a TestDir provides, and run
// Tablecat there, so the TestDir has to exist before the first file is written. For memo tables
// the memo file is built first, because its builder reports the block numbers that the table's
// records must then store. MemoTable and MemoCases are shared by several tests. What one case
// leaves in the folder can change the next result, so loops remove old files or open a new
// TestDir.
const std::string kTablecat = TABLECAT_PATH;
const std::string kRealFiles = REALFILES_DIR;

FullRun Tablecat(const std::vector<std::string>& args) { return RunFull(kTablecat, args); }

// Takes the length separately because a std::string made from a plain literal stops at the first
// zero byte: Bytes("ab\0\0\0\x02", 6) holds six bytes, where the literal alone would give "ab".
std::string Bytes(const char* s, std::size_t n) { return std::string(s, n); }

// How many lines of standard error hold `text`.
int LinesWith(const std::string& err, const std::string& text) {
  int n = 0;
  // Counts occurrences, so the result is a number of lines as long as `text` stands at most once
  // in each, as the "tablecat: " prefix of a message does.
  for (std::size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1)) ++n;
  return n;
}

// The bits of this one byte are dealt out in field order: a V or Q field takes a length bit, and a
// nullable field takes a null bit after it. A nullable V therefore reads 0x01 as "length in the
// last byte, not null" and 0x03 as null. The field goes last in a table, with its value last in
// each record, and is expected in neither the output nor --schema.
const FamField kNullFlags{"_NullFlags", '0', 1, 0, 0x05};

}  // namespace

// Each row: a one-field table of a version (VFP ones with _NullFlags
// after the field, holding `nullFlags`), the field's stored bytes, and what
// csv and jsonl write for it; --schema names the type as declared and the
// version.
TEST(TablecatFamily, ValueTableOfEveryType) {
  // The defaults let a row give just type and width; a row that needs flags has to write the
  // decimals too, as {'I', 4, 0, 0x0C} does.
  struct Shape {
    char type;
    int width;
    int decimals = 0;
    std::uint8_t flags = 0;
  };
  const struct {
    const char* what;
    std::uint8_t version;
    Shape field;
    // Raw bytes as they lie in the record. Y is a 64-bit count of ten-thousandths, so 1234500
    // reads 123.4500 and -1 reads -0.0001. T is a Julian day and milliseconds: day 2460370 with
    // 86399999 is the last millisecond of 2024-02-29. Q with its length bit set and last byte 3
    // yields the bytes 01 02 ff, in base64 AQL/.
    std::string stored;
    int nullFlags;  // -1: no _NullFlags field
    // A null pointer here or in `json` means that the stored text itself is expected, which spares
    // the 300-character row from repeating its value.
    const char* csv;
    const char* json;
    const char* versionText;
  } cases[] = {
      {"I negative", 0x30, {'I', 4}, Le32(static_cast<std::uint32_t>(-5)), -1, "-5", "-5", "Visual FoxPro (0x30)"},
      {"I autoincrement", 0x31, {'I', 4, 0, 0x0C}, Le32(2147483647), -1, "2147483647", "2147483647",
       "Visual FoxPro (0x31)"},
      {"+ autoincrement", 0x30, {'+', 4}, Le32(7), -1, "7", "7", "Visual FoxPro (0x30)"},
      {"Y largest", 0x30, {'Y', 8}, Le64(static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())),
       -1, "922337203685477.5807", "922337203685477.5807", "Visual FoxPro (0x30)"},
      {"Y smallest", 0x30, {'Y', 8}, Le64(static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::min())),
       -1, "-922337203685477.5808", "-922337203685477.5808", "Visual FoxPro (0x30)"},
      {"Y below one", 0x30, {'Y', 8}, Le64(static_cast<std::uint64_t>(-1)), -1, "-0.0001", "-0.0001",
       "Visual FoxPro (0x30)"},
      {"Y whole", 0x30, {'Y', 8}, Le64(1234500), -1, "123.4500", "123.4500", "Visual FoxPro (0x30)"},
      {"T day 0 is null", 0x30, {'T', 8}, JulianTime(0, 5000), -1, "", "null", "Visual FoxPro (0x30)"},
      {"T at midnight", 0x30, {'T', 8}, JulianTime(2440588, 0), -1, "1970-01-01T00:00:00",
       "\"1970-01-01T00:00:00\"", "Visual FoxPro (0x30)"},
      {"T with milliseconds", 0x30, {'T', 8}, JulianTime(2460370, 86399999), -1, "2024-02-29T23:59:59.999",
       "\"2024-02-29T23:59:59.999\"", "Visual FoxPro (0x30)"},
      {"T blank is null", 0x30, {'T', 8}, "        ", -1, "", "null", "Visual FoxPro (0x30)"},
      {"B a double", 0x30, {'B', 8}, LeDouble(0.1), -1, "0.1", "0.1", "Visual FoxPro (0x30)"},
      {"B large", 0x30, {'B', 8}, LeDouble(-1e21), -1, "-1e+21", "-1e+21", "Visual FoxPro (0x30)"},
      {"B 2^63", 0x30, {'B', 8}, LeDouble(0x1p63), -1, "9223372036854776000", "9223372036854776000",
       "Visual FoxPro (0x30)"},
      {"B not finite is null", 0x30, {'B', 8}, LeDouble(std::numeric_limits<double>::infinity()), -1, "",
       "null", "Visual FoxPro (0x30)"},
      {"O a double", 0x30, {'O', 8}, LeDouble(100000), -1, "100000", "100000", "Visual FoxPro (0x30)"},
      {"V length in its last byte", 0x30, {'V', 6}, Bytes("ab\0\0\0\x02", 6), 0x01, "ab", "\"ab\"",
       "Visual FoxPro (0x30)"},
      {"V the whole width", 0x30, {'V', 6}, "abcdef", 0x00, "abcdef", "\"abcdef\"", "Visual FoxPro (0x30)"},
      {"V nullable, null", 0x30, {'V', 6, 0, 0x02}, Bytes("ab\0\0\0\x02", 6), 0x03, "", "null",
       "Visual FoxPro (0x30)"},
      {"V nullable, length bit only", 0x30, {'V', 6, 0, 0x02}, Bytes("ab\0\0\0\x02", 6), 0x01, "ab",
       "\"ab\"", "Visual FoxPro (0x30)"},
      {"Q length in its last byte", 0x30, {'Q', 4}, Bytes("\x01\x02\xff\x03", 4), 0x01, "AQL/", "\"AQL/\"",
       "Visual FoxPro (0x30)"},
      {"Q the whole width", 0x30, {'Q', 4}, Bytes("\x00\x01\x02\x03", 4), 0x00, "AAECAw==", "\"AAECAw==\"",
       "Visual FoxPro (0x30)"},
      {"Q nullable, null", 0x30, {'Q', 4, 0, 0x02}, Bytes("\x01\x02\xff\x03", 4), 0x02, "", "null",
       "Visual FoxPro (0x30)"},
      {"C binary", 0x30, {'C', 4, 0, 0x04}, Bytes("AB\0\xff", 4), -1, "QUIA/w==", "\"QUIA/w==\"",
       "Visual FoxPro (0x30)"},
      {"C nullable, null", 0x30, {'C', 4, 0, 0x02}, "abc ", 0x01, "", "null", "Visual FoxPro (0x30)"},
      {"C nullable, empty text", 0x30, {'C', 4, 0, 0x02}, "    ", 0x00, "", "\"\"", "Visual FoxPro (0x30)"},
      {"C wide (Clipper)", 0x03, {'C', 300}, std::string(299, 'x') + "y", -1, nullptr, nullptr,
       "dBase III+ (0x03)"},
      {"F in dBase IV", 0x43, {'F', 10, 2}, "  -1.5e3  ", -1, "-1.5e3", "-1.5e3", "dBase IV (0x43)"},
      {"F exponent as written", 0x8b, {'F', 10, 2}, "  +2.5E-04", -1, "2.5E-04", "2.5E-04", "dBase IV (0x8b)"},
      {"N exponent as written (plain reader)", 0x03, {'N', 10, 2}, "  1.5E+03 ", -1, "1.5E+03", "1.5E+03",
       "dBase III+ (0x03)"},
      {"N in dBase IV", 0x8b, {'N', 6, 0}, "   +17", -1, "17", "17", "dBase IV (0x8b)"},
      {"N overflow", 0x63, {'N', 4, 0}, "****", -1, "", "null", "dBase IV (0x63)"},
      {"D in FoxPro 2", 0xf5, {'D', 8}, "20240229", -1, "2024-02-29", "\"2024-02-29\"", "FoxPro 2 (0xf5)"},
      {"L in FoxBASE", 0x02, {'L', 1}, "y", -1, "true", "true", "FoxBASE (0x02)"},
      {"C in FoxBASE", 0xfb, {'C', 5}, "a,b  ", -1, "\"a,b\"", "\"a,b\"", "FoxBASE (0xfb)"},
  };
  // One folder serves every row: each writes T.DBF anew, and no row has a memo field, so nothing
  // left behind can affect the next.
  TestDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FamSpec s;
    s.version = c.version;
    s.fields = {{"F", c.field.type, c.field.width, c.field.decimals, c.field.flags}};
    FamRecord r{{c.stored}};
    // Field and value are added together so that both lists keep the same length and order. The
    // byte is built by count and character because a flag value of 0 must still be a one-byte
    // string.
    if (c.nullFlags >= 0) {
      s.fields.push_back(kNullFlags);
      r.values.push_back(std::string(1, static_cast<char>(c.nullFlags)));
    }
    s.records = {r};
    WriteFile("T.DBF", BuildFam(s));
    std::string csv = c.csv ? c.csv : c.stored;
    // The stored text is put between quotes without escaping, so a row may leave `json` null only
    // if its value has no quote, backslash or control character and no trailing blanks.
    std::string json = c.json ? c.json : "\"" + c.stored + "\"";
    FullRun out = Tablecat({"T.DBF"});
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.out, "F\n" + csv + "\n");
    EXPECT_EQ(Tablecat({"-f", "jsonl", "T.DBF"}).out, "{\"F\":" + json + "}\n");
    FullRun schema = Tablecat({"--schema", "T.DBF"});
    EXPECT_NE(schema.out.find(std::string("\"version\":\"") + c.versionText + "\""), std::string::npos) << schema.out;
    // The match ends before the number of decimals, which is left unchecked. For the wide Clipper
    // field this matters: its width 300 is split as 1 * 256 + 44, with the high part in the
    // descriptor's decimals byte, and the schema must still report 300.
    EXPECT_NE(schema.out.find(std::string("\"fields\":[{\"name\":\"F\",\"type\":\"") + c.field.type + "\",\"width\":" +
                              std::to_string(c.field.width) + ",\"decimals\":"),
              std::string::npos)
        << schema.out;
    EXPECT_EQ(schema.out.find("_NullFlags"), std::string::npos) << schema.out;
  }
}

// Records past the header's count are not converted, and one warning a
// table says how many, from either reader; the end-of-file byte and a
// record cut short are no records, and -q drops the warning.
TEST(TablecatFamily, RecordsPastTheHeadersCountAreNamedInOneWarning) {
  const struct {
    const char* what;
    std::uint8_t version;  // 0x03 takes the plain reader, 0x30 the family reader
    // Written over the header's count after the table is built with five records, so a count of 2
    // leaves 5 - 2 = 3 whole records past it.
    std::uint32_t counted;
    bool endMark;
    std::size_t cut;  // bytes of one more record, cut short, at the very end
    const char* warning;
  } cases[] = {
      {"plain: three past", 0x03, 2, true, 0, "3 whole records lie past the 2 its header counts: not converted"},
      {"plain: one past, no end mark", 0x03, 4, false, 0,
       "1 whole record lies past the 4 its header counts: not converted"},
      {"plain: one past and one cut short", 0x03, 4, false, 3,
       "1 whole record lies past the 4 its header counts: not converted"},
      {"plain: all counted, one cut short", 0x03, 5, false, 4, ""},
      {"plain: all counted, the end mark", 0x03, 5, true, 0, ""},
      {"plain: none counted", 0x03, 0, true, 0, "5 whole records lie past the 0 its header counts: not converted"},
      {"family: three past", 0x30, 2, true, 0, "3 whole records lie past the 2 its header counts: not converted"},
      {"family: all counted, the end mark", 0x30, 5, true, 0, ""},
      {"family: all counted, one cut short", 0x30, 5, true, 4, ""},
  };
  TestDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FamSpec s;
    s.version = c.version;
    s.fields = {{"N", 'C', 4}};
    for (const char* v : {"r1", "r2", "r3", "r4", "r5"}) s.records.push_back({{v}});
    std::string bytes = BuildFam(s);
    // The end mark is the last byte BuildFam writes, so it has to be dropped before the cut record
    // is appended.
    if (!c.endMark) bytes.pop_back();
    // A record here is 5 bytes, the deletion flag and four characters, so a cut of 3 or 4 stays
    // short of a whole one. In the family case with both the mark and a cut of 4, those 1 + 4
    // bytes are as long as a record, yet must not be counted as one because they begin with the
    // end mark.
    bytes += std::string(c.cut, ' ');
    // The record count is a little-endian 32-bit number at offset 4 of the header; 2 is stored as
    // 02 00 00 00.
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(c.counted >> (8 * i));
    WriteFile("T.DBF", bytes);
    std::string rows = "N\n";
    for (std::uint32_t i = 1; i <= c.counted; ++i) rows += "r" + std::to_string(i) + "\n";
    FullRun out = Tablecat({"T.DBF"});
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.out, rows);
    // An empty warning text means that standard error must be empty, not merely free of this
    // message.
    EXPECT_EQ(out.err, *c.warning ? "tablecat: T.DBF: " + std::string(c.warning) + "\n" : "");
    FullRun quiet = Tablecat({"-q", "T.DBF"});
    EXPECT_EQ(quiet.out, rows);
    EXPECT_EQ(quiet.err, "");
  }
}

// A value that cannot be read is null and counted once per field and kind.
TEST(TablecatFamily, UnreadableValuesAreCountedWarnings) {
  TestDir dir;
  FamSpec s;
  s.version = 0x30;
  s.fields = {{"AT", 'T', 8}, {"V", 'V', 3}, kNullFlags};
  // Both values are just out of range. 86400000 milliseconds is one past the last of a day,
  // 86399999, and the V field's length byte says 9 where a width of 3 leaves room for 2. The flag
  // byte 0x01 is what makes that last byte count as a length. Three such records give two warnings
  // of 3 values, not six warnings.
  for (int i = 0; i < 3; ++i) s.records.push_back({{JulianTime(2460370, 86400000), Bytes("ab\x09", 3), "\x01"}});
  WriteFile("T.DBF", BuildFam(s));
  FullRun r = Tablecat({"T.DBF"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "AT,V\n,\n,\n,\n");
  EXPECT_EQ(r.err,
            "tablecat: T.DBF: 3 values of field AT are not a date that can be read: written as empty\n"
            "tablecat: T.DBF: 3 values of field V are not a value of its type that can be read: written as empty\n");
}

namespace {

// A table together with the memo file its records point into. The two belong together, since the
// stored block numbers fit only that file's layout.
struct MemoCase {
  const char* what;
  FamSpec table;
  std::string memoName;  // beside T.DBF
  std::string memo;      // its bytes
  std::string csv;       // the records, without the header
  // Null leaves the jsonl comparison out for this case.
  const char* jsonl;
};

FamSpec MemoTable(std::uint8_t version, std::vector<FamField> fields, std::vector<FamRecord> records) {
  FamSpec s;
  s.version = version;
  s.fields = std::move(fields);
  s.records = std::move(records);
  // Visual FoxPro marks a table with memos by this header flag, while the older versions used here
  // say it in the version byte itself (0x83, 0x8b, 0xf5). It is set for any Visual FoxPro table
  // made here, also one with no memo field.
  if (version >= 0x30 && version <= 0x32) s.tableFlags = 0x02;
  return s;
}

std::vector<MemoCase> MemoCases() {
  std::vector<MemoCase> cases;
  // The builder returns the file's bytes and the block each memo starts at, in the order given.
  // The records take their references from `blocks`, so a change of memo text cannot leave them
  // pointing at the wrong place.
  MemoFile d3 = BuildDbt3({"first, memo\nline two", "caf\x82"});
  FamSpec t3 = MemoTable(0x83, {{"M", 'M', 10}}, {{{MemoDigits(d3.blocks[0])}}, {{MemoDigits(d3.blocks[1])}}, {{""}}});
  t3.languageDriver = 0x02;  // cp850: 0x82 is e acute
  cases.push_back({"dBase III+ .DBT", t3, "T.DBT", d3.bytes, "\"first, memo\nline two\"\ncafé\n\n",
                   "{\"M\":\"first, memo\\nline two\"}\n{\"M\":\"café\"}\n{\"M\":null}\n"});
  // The 1500-byte memo does not fit one 1024-byte block, so the second memo is found only if block
  // numbers are multiplied by the file's own block size. Its 0x1A is data here, since a dBase IV
  // memo has a stored length, whereas in dBase III+ that byte ends the memo. The literal is split
  // because "\x1ac" would be read as a single escape.
  MemoFile d4 = BuildDbt4(1024, {std::string(1500, 'a'), "b\x1a" "c"});
  cases.push_back({"dBase IV .DBT with its block size", MemoTable(0x8b, {{"M", 'M', 10}, {"N", 'N', 3}},
                                                                  {{{MemoDigits(d4.blocks[0]), "  1"}},
                                                                   {{MemoDigits(d4.blocks[1]), "  2"}}}),
                   "T.dbt", d4.bytes, std::string(1500, 'a') + ",1\nb\x1a" "c,2\n", nullptr});
  MemoFile fp = BuildFpt(64, {{1, "fox text"}, {2, std::string("\x00\x01\x02", 3)}, {0, "GIF8"}});
  cases.push_back({"FoxPro 2 .FPT: text, object, picture",
                   MemoTable(0xf5, {{"M", 'M', 10}, {"G", 'G', 10}, {"P", 'P', 10}},
                             {{{MemoDigits(fp.blocks[0]), MemoDigits(fp.blocks[1]), MemoDigits(fp.blocks[2])}}}),
                   "T.FPT", fp.bytes, "fox text,AAEC,R0lGOA==\n",
                   "{\"M\":\"fox text\",\"G\":\"AAEC\",\"P\":\"R0lGOA==\"}\n"});
  // Visual FoxPro stores a reference as a 4-byte number instead of ten digits. The third block is
  // of type 1 like the text one, but the MB field's binary flag 0x04 makes it base64. In the
  // second record M has a good reference and is null by its flag bit, while W is null because its
  // block number is 0; neither causes a warning.
  MemoFile vf = BuildFpt(32, {{1, "vfp \"memo\""}, {2, "\xff\xfe"}, {1, "\x01\x02"}});
  cases.push_back({"Visual FoxPro .FPT: memo, blob, binary memo, null memo",
                   MemoTable(0x30, {{"M", 'M', 4, 0, 0x02}, {"W", 'W', 4}, {"MB", 'M', 4, 0, 0x04}, kNullFlags},
                             {{{Le32(vf.blocks[0]), Le32(vf.blocks[1]), Le32(vf.blocks[2]), "\x00"}},
                              {{Le32(vf.blocks[0]), Le32(0), Le32(vf.blocks[2]), "\x01"}}}),
                   "T.FPT", vf.bytes, "\"vfp \"\"memo\"\"\",//4=,AQI=\n,,AQI=\n",
                   "{\"M\":\"vfp \\\"memo\\\"\",\"W\":\"//4=\",\"MB\":\"AQI=\"}\n{\"M\":null,\"W\":null,\"MB\":\"AQI=\"}\n"});
  return cases;
}

}  // namespace

TEST(TablecatFamily, MemoFilesOfEachForm) {
  TestDir dir;
  for (const MemoCase& c : MemoCases()) {
    SCOPED_TRACE(c.what);
    // Memo files are found in any letter case, so one left from an earlier case could be taken for
    // this table's own or make the choice ambiguous.
    for (const char* old : {"T.DBT", "T.dbt", "T.FPT"}) std::filesystem::remove(old);
    WriteFile("T.DBF", BuildFam(c.table));
    WriteFile(c.memoName, c.memo);
    std::string header;
    // The expected header is derived from the field list, leaving out the system field that must
    // stay hidden.
    for (const FamField& f : c.table.fields) {
      if (f.name != "_NullFlags") header += (header.empty() ? "" : ",") + f.name;
    }
    FullRun r = Tablecat({"T.DBF"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, header + "\n" + c.csv);
    if (c.jsonl) {
      EXPECT_EQ(Tablecat({"-f", "jsonl", "T.DBF"}).out, c.jsonl);
    }
  }
}

// A damaged memo is null and counted once per field; the good ones around
// it are still written, and nothing outside the memo file is read.
TEST(TablecatFamily, DamagedMemosAreNullWithOneWarning) {
  MemoFile d3 = BuildDbt3({"good"});
  // The added text starts at block size / 512, the number the case below stores. That is right as
  // long as the built file is a whole number of 512-byte blocks.
  std::string unended = d3.bytes + "runs to the end of the file";  // no 0x1A
  MemoFile d4 = BuildDbt4(512, {"good", "long"});
  std::string d4long = d4.bytes;
  // A dBase IV memo block opens with four marker bytes and then a little-endian length, hence the
  // + 4. A length of 100000 runs far past a file of a few 512-byte blocks.
  d4long.replace(static_cast<std::size_t>(d4.blocks[1]) * 512 + 4, 4, Le32(100000));  // past the file
  MemoFile fp = BuildFpt(64, {{1, "good"}, {1, "long"}});
  std::string fplong = fp.bytes;
  // In FoxPro files the length follows a 4-byte block type and is big-endian, so these bytes mean
  // 65536. The count 4 is needed because the first byte is zero.
  fplong.replace(static_cast<std::size_t>(fp.blocks[1]) * 64 + 4, 4, std::string("\x00\x01\x00\x00", 4));
  const struct {
    const char* what;
    std::uint8_t version;
    const char* memoName;
    std::string memo;
    // `good` must give the memo text and `bad` must give null. Block 99 lies at 99 * 512 = 50688,
    // beyond the small file; FoxPro block 3 lies at 3 * 64 = 192, within the 512-byte header.
    std::string good, bad;  // stored references
  } cases[] = {
      {"dBase III+ block past the file", 0x83, "T.DBT", d3.bytes, MemoDigits(d3.blocks[0]), MemoDigits(99)},
      {"dBase III+ memo without its end", 0x83, "T.DBT", unended, MemoDigits(d3.blocks[0]),
       MemoDigits(static_cast<std::uint32_t>(d3.bytes.size() / 512))},
      {"dBase IV length past the file", 0x8b, "T.DBT", d4long, MemoDigits(d4.blocks[0]), MemoDigits(d4.blocks[1])},
      {"FoxPro block inside the header", 0xf5, "T.FPT", fp.bytes, MemoDigits(fp.blocks[0]), MemoDigits(3)},
      {"FoxPro length past the file", 0xf5, "T.FPT", fplong, MemoDigits(fp.blocks[0]), MemoDigits(fp.blocks[1])},
  };
  TestDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* old : {"T.DBT", "T.FPT"}) std::filesystem::remove(old);
    // The damaged reference stands on both sides of the good one, which shows that reading goes on
    // after the first failure and that the second is added to the same warning.
    WriteFile("T.DBF", BuildFam(MemoTable(c.version, {{"NOTES", 'M', 10}}, {{{c.bad}}, {{c.good}}, {{c.bad}}})));
    WriteFile(c.memoName, c.memo);
    FullRun r = Tablecat({"T.DBF"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "NOTES\n\ngood\n\n");
    EXPECT_EQ(r.err,
              "tablecat: T.DBF: 2 memos of field NOTES are damaged (a block or length outside the memo file): "
              "written as empty\n");
    EXPECT_EQ(Tablecat({"-f", "jsonl", "T.DBF"}).out, "{\"NOTES\":null}\n{\"NOTES\":\"good\"}\n{\"NOTES\":null}\n");
  }
}

// The memo file in any letter case of the whole name (a real table came
// as 085_test.dbf beside 085_TEST.DBT); a missing or unusable one, or
// several with none named as the table is, fail the table with a hint;
// --no-memo writes the memos as null without looking for any.
TEST(TablecatFamily, MemoFilesFoundByNameOrRefused) {
  // Both files have memos of equal length and so the same block numbers. The same table can read
  // either, and the letter case of the output tells which file was used.
  const std::string lower = BuildDbt3({"one", "two"}).bytes;
  const std::string upper = BuildDbt3({"ONE", "TWO"}).bytes;  // the same blocks
  const std::string hint = "; --no-memo converts it with empty memo fields\n";
  const std::string nulls = "A,B,C\n,,x\n,,y\n";
  const std::string noMemo = "--no-memo: its memo fields are written as null\n";
  // The stem as written beats other spellings, whatever the case of the extension: for t.dbf,
  // t.DBT is taken though T.DBT is there too. These rows need a file system that tells letter case
  // apart. With -q the note about --no-memo goes away, but the error for a missing memo file
  // stays.
  const struct {
    const char* what;
    const char* table;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes; no bytes: a folder
    std::vector<std::string> args;
    int status;
    std::string out, err;  // err after "tablecat: TABLE: "
  } cases[] = {
      {"memo's stem in upper case", "085_test.dbf", {{"085_TEST.DBT", lower}}, {}, 0, "A,B,C\none,two,x\ntwo,,y\n", ""},
      {"the stem as written wins", "t.dbf", {{"T.DBT", upper}, {"t.DBT", lower}}, {}, 0,
       "A,B,C\none,two,x\ntwo,,y\n", ""},
      {"several, none as written", "t.dbf", {{"T.DBT", upper}, {"T.dbt", lower}}, {}, 1, "",
       "several files could be its memo file (T.DBT, T.dbt), none named as the table is" + hint},
      {"missing", "T.DBF", {}, {}, 1, "", "its memo file T.DBT is missing" + hint},
      {"missing, quiet", "T.DBF", {}, {"-q"}, 1, "", "its memo file T.DBT is missing" + hint},
      {"not a file", "T.DBF", {{"T.DBT", ""}}, {}, 1, "", "its memo file T.DBT cannot be opened" + hint},
      {"--no-memo beside the file", "T.DBF", {{"T.DBT", lower}}, {"--no-memo"}, 0, nulls, noMemo},
      {"--no-memo without it", "T.DBF", {}, {"--no-memo"}, 0, nulls, noMemo},
      {"--no-memo, several", "t.dbf", {{"T.DBT", upper}, {"T.dbt", lower}}, {"--no-memo"}, 0, nulls, noMemo},
      {"--no-memo, jsonl", "T.DBF", {}, {"--no-memo", "-f", "jsonl"}, 0,
       "{\"A\":null,\"B\":null,\"C\":\"x\"}\n{\"A\":null,\"B\":null,\"C\":\"y\"}\n", noMemo},
      {"--no-memo, quiet", "T.DBF", {}, {"--no-memo", "-q"}, 0, nulls, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, because any memo file left over would be one more candidate.
    TestDir dir;
    // Built just for its block numbers; which memo file really lies beside the table is decided by
    // the case.
    MemoFile m = BuildDbt3({"one", "two"});
    WriteFile(c.table, BuildFam(MemoTable(0x83, {{"A", 'M', 10}, {"B", 'M', 10}, {"C", 'C', 2}},
                                          {{{MemoDigits(m.blocks[0]), MemoDigits(m.blocks[1]), "x"}},
                                           {{MemoDigits(m.blocks[1]), "", "y"}}})));
    for (const auto& [name, bytes] : c.files) {
      // A folder under the memo file's name is found by the search and then cannot be opened as a
      // file, which must be reported differently from a missing one.
      if (bytes.empty()) std::filesystem::create_directory(name);
      else WriteFile(name, bytes);
    }
    std::vector<std::string> args = c.args;
    args.push_back(c.table);
    FullRun r = Tablecat(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err.empty() ? "" : "tablecat: " + std::string(c.table) + ": " + c.err);
  }
}

// dos writes the memo fields' stored block numbers and --schema no value:
// neither reads a memo file, so neither needs one.
TEST(TablecatFamily, DosAndSchemaNeedNoMemoFile) {
  TestDir dir;
  MemoFile m = BuildDbt3({"one"});
  WriteFile("T.DBF", BuildFam(MemoTable(0x83, {{"A", 'M', 10}, {"C", 'C', 2}}, {{{MemoDigits(m.blocks[0]), "x"}}})));
  WriteFile("T.DBT", m.bytes);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-f", "dos", "T.DBF"},
                                               std::vector<std::string>{"--schema", "T.DBF"},
                                               std::vector<std::string>{"--schema", "--no-memo", "T.DBF"}}) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    // The memo file is moved away and back within each round, so the same arguments run without
    // and with it and the next round starts from the same state. The check that the output is not
    // empty keeps two empty results from passing as equal.
    std::filesystem::rename("T.DBT", "KEPT");
    FullRun without = Tablecat(args);
    std::filesystem::rename("KEPT", "T.DBT");
    FullRun with = Tablecat(args);
    EXPECT_EQ(without.status, 0);
    EXPECT_EQ(without.err, "");
    EXPECT_EQ(with.err, "");
    EXPECT_NE(with.out, "");
    EXPECT_EQ(without.out, with.out);
  }
  // With dos the option is refused as a usage error, status 2 and no output, while --schema above
  // accepts it.
  FullRun dos = Tablecat({"-f", "dos", "--no-memo", "T.DBF"});
  EXPECT_EQ(dos.status, 2);
  EXPECT_EQ(dos.out, "");
  EXPECT_EQ(dos.err.rfind("tablecat: --no-memo does nothing with the chosen output", 0), 0u) << dos.err;
}

// The .cpg beside a table is found as the memo file is, by both readers
// (plain dBase III+, and the family's).
TEST(TablecatFamily, CodePageFileFoundByNameOrRefused) {
  for (std::uint8_t version : {0x03, 0x43}) {
    SCOPED_TRACE(static_cast<int>(version));
    // The steps below build on each other: T.CPG alone is used, T.cpg beside it makes the choice
    // ambiguous, -e avoids the search, and t.cpg settles it because its stem is the table's. The
    // second version has to start again without these files.
    TestDir dir;
    // Byte 0x80 shows which code page was applied: it is the euro sign in cp1252 and a capital C
    // with cedilla in cp437.
    WriteFile("t.dbf", BuildFam(MemoTable(version, {{"V", 'C', 2}}, {{{"\x80"}}})));
    WriteFile("T.CPG", "1252");
    FullRun one = Tablecat({"t.dbf"});
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out, "V\n\xE2\x82\xAC\n");  // the euro sign of cp1252
    WriteFile("T.cpg", "866");
    FullRun two = Tablecat({"t.dbf"});
    EXPECT_EQ(two.status, 1);
    EXPECT_EQ(two.out, "");
    EXPECT_EQ(two.err,
              "tablecat: t.dbf: several files could be its .cpg file (T.CPG, T.cpg), none named as the table is: "
              "not converted\n");
    EXPECT_EQ(Tablecat({"-e", "cp437", "t.dbf"}).out, "V\n\xC3\x87\n");  // -e asks no .cpg
    WriteFile("t.cpg", "1252");
    EXPECT_EQ(Tablecat({"t.dbf"}).out, one.out);
  }
}

namespace {

// A dBase 7 header: 68 bytes, then 48-byte descriptors and the terminator.
std::string Dbase7Table() {
  std::string t(68, '\0');
  t[0] = 0x04;
  // The header length, 68 + 48 + 1 = 117, fits in the low byte of its 16-bit field, so the high
  // byte stays zero. The record length set next is 3: the deletion flag and two characters.
  t[8] = static_cast<char>(68 + 48 + 1);
  t[10] = 3;
  std::string field(48, '\0');
  field.replace(0, 4, "NAME");
  // The name takes the first 32 bytes of the descriptor, so type and width follow at 32 and 33.
  field[32] = 'C';
  field[33] = 2;
  t += field;
  // The terminator, then one record whose first blank is its deletion flag. That blank also ends
  // the hex escape, which would otherwise take in the letters after it.
  t += "\x0d ab";
  return t;
}

}  // namespace

// Refused versions are named and fail alone; the others are converted.
TEST(TablecatFamily, RefusedVersionsAreNamed) {
  TestDir dir;
  // This table carries the memo flag MemoTable sets, yet has no memo field and no memo file beside
  // it, and must still be converted.
  FamSpec good = MemoTable(0x30, {{"N", 'I', 4}}, {{{Le32(1)}}});
  WriteFile("GOOD.DBF", BuildFam(good));
  WriteFile("SEVEN.DBF", Dbase7Table());
  FamSpec secret = MemoTable(0x43, {{"C", 'C', 2}}, {{{"ab"}}});
  secret.encrypted = 1;
  WriteFile("SECRET.DBF", BuildFam(secret));
  FamSpec odd = MemoTable(0x05, {{"C", 'C', 2}}, {{{"ab"}}});
  WriteFile("ODD.DBF", BuildFam(odd));
  // The good table stands between refused ones, so its output shows that a refusal neither stops
  // the run nor undoes other work. The status is still 1, and exactly three messages are expected,
  // none of them for GOOD.DBF.
  FullRun r = Tablecat({"-d", "out", "SEVEN.DBF", "GOOD.DBF", "SECRET.DBF", "ODD.DBF"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadFile("out/GOOD.csv"), "N\n1\n");
  EXPECT_NE(r.err.find("tablecat: SEVEN.DBF: a dBase 7 table (version byte 0x04), which this program does not read"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("tablecat: SECRET.DBF: an encrypted dBase IV table; decrypt it first"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("tablecat: ODD.DBF: version byte 0x05 is not one of the dBase family"), std::string::npos)
      << r.err;
  EXPECT_EQ(LinesWith(r.err, "tablecat: "), 3) << r.err;
  EXPECT_FALSE(std::filesystem::exists("out/SEVEN.csv"));
  EXPECT_FALSE(std::filesystem::exists("out/SECRET.csv"));
}

// What Python's csv and json modules read back from a VFP table whose
// values hold quotes, commas, line ends, blanks and binary bytes.
TEST(TablecatFamily, PythonReadsTheOutputBack) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  TestDir dir;
  // The memo has a quote, a comma and a CR LF pair, which must survive both formats. The script
  // opens the file with newline='' because Python would otherwise turn the CR LF inside the quoted
  // value into a plain line feed.
  MemoFile fp = BuildFpt(64, {{1, "say \"hi\",\r\nthen go"}, {2, std::string("\x00\xff", 2)}});
  // AT is the one nullable field, so bit 0 of the flags is its null bit: the first record's time
  // is null despite valid bytes, while the second reads day 2451545 and 1000 milliseconds as
  // 2000-01-01T00:00:01. The Y value -15000 is -1.5000.
  FamSpec s = MemoTable(0x30, {{"NAME", 'C', 6}, {"NOTE", 'M', 4}, {"PIC", 'G', 4}, {"PRICE", 'Y', 8},
                               {"AT", 'T', 8, 0, 0x02}, kNullFlags},
                        {{{" a,b", Le32(fp.blocks[0]), Le32(fp.blocks[1]), Le64(-15000), JulianTime(2451545, 1), "\x01"}},
                         {{"x", Le32(0), Le32(0), Le64(0), JulianTime(2451545, 1000), "\x00"}}});
  WriteFile("T.DBF", BuildFam(s));
  WriteFile("T.FPT", fp.bytes);
  WriteFile("out.csv", Tablecat({"T.DBF"}).out);
  WriteFile("out.jsonl", Tablecat({"-f", "jsonl", "T.DBF"}).out);
  FullRun csv = RunFull("/usr/bin/python3",
                        {"-c", "import csv,sys\nfor r in csv.reader(open('out.csv',newline='')): print(repr(r))"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out,
            "['NAME', 'NOTE', 'PIC', 'PRICE', 'AT']\n"
            "[' a,b', 'say \"hi\",\\r\\nthen go', 'AP8=', '-1.5000', '']\n"
            "['x', '', '', '0.0000', '2000-01-01T00:00:01']\n");
  FullRun json = RunFull("/usr/bin/python3",
                         {"-c", "import json\nfor l in open('out.jsonl'): print(sorted(json.loads(l).items()))"});
  EXPECT_EQ(json.status, 0) << json.err;
  // Here null comes back as None, which csv shows as the same empty string as an empty text.
  // Sorting the items makes the comparison independent of key order.
  EXPECT_EQ(json.out,
            "[('AT', None), ('NAME', ' a,b'), ('NOTE', 'say \"hi\",\\r\\nthen go'), ('PIC', 'AP8='), ('PRICE', -1.5)]\n"
            "[('AT', '2000-01-01T00:00:01'), ('NAME', 'x'), ('NOTE', None), ('PIC', None), ('PRICE', 0.0)]\n");
}

// The real tables: what their bytes say, value for value.
TEST(TablecatFamily, RealTables) {
  FullRun people = Tablecat({"-f", "jsonl", kRealFiles + "/people.dbf"});
  EXPECT_EQ(people.status, 0);
  // If the output had no line end, find would return npos and npos + 1 wraps to 0, so an empty
  // string is compared and the check fails without an exception.
  EXPECT_EQ(people.out.substr(0, people.out.find('\n') + 1),
            "{\"NAME\":\"Peter\",\"BIRTHDAY\":\"2016-09-09\",\"CELL\":\"0912345678\"}\n");
  EXPECT_EQ(std::count(people.out.begin(), people.out.end(), '\n'), 5);
  FullRun co = Tablecat({kRealFiles + "/co45_d90.dbf"});
  EXPECT_EQ(co.status, 0);
  // The inner find gives the end of the header line and the outer one the end of the first record,
  // so both lines are compared. The exponents are expected just as the table stores them.
  EXPECT_EQ(co.out.substr(0, co.out.find('\n', co.out.find('\n') + 1) + 1),
            "AREA,PERIMETER,CO45_D90_,CO45_D90_I,ST,CO,NAME\n2.035947E-01,2.875299E+00,2,2272,45,045,Greenville\n");
  FullRun empty = Tablecat({kRealFiles + "/empty.dbf"});
  EXPECT_EQ(empty.status, 1);
}

// -f dos stays what basetext writes, for every table of the memo cases
// that basetext exports (a memo field as its stored block number).
TEST(TablecatFamily, DosIsWhatBasetextWrites) {
  TestDir dir;
  int compared = 0;
  for (const MemoCase& c : MemoCases()) {
    SCOPED_TRACE(c.what);
    // T.TXT is what basetext writes and out.dos what tablecat writes; a copy left from an earlier
    // case could otherwise be compared in place of a new one.
    for (const char* old : {"T.DBT", "T.dbt", "T.FPT", "T.TXT", "out.dos"}) std::filesystem::remove(old);
    WriteFile("T.DBF", BuildFam(c.table));
    WriteFile(c.memoName, c.memo);
    FullRun basetext = RunFull(BASETEXT_PATH, {"T.DBF"});
    // A table basetext does not export has nothing to be compared with and is passed over. The
    // count at the end keeps the test from succeeding when too many are.
    if (basetext.status != 0) continue;
    FullRun r = Tablecat({"-q", "-f", "dos", "-o", "out.dos", "T.DBF"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile("out.dos"), ReadFile("T.TXT"));
    ++compared;
  }
  EXPECT_GE(compared, 2);
}

// A memo longer than the writers' room for a line, and a binary memo, on
// one line with short values: each written whole.
TEST(TablecatFamily, MemoLongerThanALineRoom) {
  TestDir dir;
  // 300003 bytes with a comma and a quote, the characters that the formats treat differently: csv
  // puts the value in quotes and doubles the inner one, tsv writes it unchanged, and jsonl puts a
  // backslash before the quote. The short values after it show that the rest of the line still
  // comes out in order.
  std::string big = "a," + std::string(300000, 'x') + "\"";
  MemoFile fp = BuildFpt(64, {{1, big}, {2, "\x01\x02\x03"}});
  WriteFile("T.DBF", BuildFam(MemoTable(0x30, {{"ID", 'I', 4}, {"NOTE", 'M', 4}, {"PIC", 'G', 4}, {"C", 'C', 2}},
                                        {{{Le32(1), Le32(fp.blocks[0]), Le32(fp.blocks[1]), "ok"}}})));
  WriteFile("T.FPT", fp.bytes);
  std::string quoted = "\"a," + std::string(300000, 'x') + "\"\"\"";
  EXPECT_EQ(Tablecat({"T.DBF"}).out, "ID,NOTE,PIC,C\n1," + quoted + ",AQID,ok\n");
  EXPECT_EQ(Tablecat({"-f", "tsv", "T.DBF"}).out, "ID\tNOTE\tPIC\tC\n1\t" + big + "\tAQID\tok\n");
  EXPECT_EQ(Tablecat({"-f", "jsonl", "T.DBF"}).out,
            "{\"ID\":1,\"NOTE\":\"a," + std::string(300000, 'x') + "\\\"\",\"PIC\":\"AQID\",\"C\":\"ok\"}\n");
}
