// The dBase-family reader: versions and their refusals, header shapes,
// every type's values with their edges, _NullFlags, and memo files with
// their damage. Fixtures come from tests/support/famwriter; each says which
// program writes tables of that shape.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "dblib/family.h"
#include "tests/support/dbfwriter.h"
#include "tests/support/famwriter.h"
#include "tests/support/testdir.h"

namespace {

// Builds small tables byte by byte with BuildFam, writes them into a temporary directory, opens
// them through Open, and checks either the refusal or the decoded values. A successful case runs
// from DBfamOpen to DBfamRecord to DBfamDecode, and the value tests hand the result to Check. An
// Opened carries the table together with the failure code and reason, and closes the table when
// its scope ends. Loops declare it inside the body, so each round's table is closed before the
// next round overwrites the same file.
struct Opened {
  DBfamTable* t = nullptr;
  DBfamOpenFail fail = DBfamOpenFail::kNone;
  std::string why;
  ~Opened() { DBfamClose(t); }
};

// Fills o in place. Use a fresh Opened for each call: a second call on the same one would
// overwrite t without closing the first table.
void Open(const std::string& path, Opened* o) { o->t = DBfamOpen(path.c_str(), &o->fail, &o->why); }

// Copies exactly v.size bytes, so a NUL inside a binary value is compared too instead of ending
// the string.
std::string Str(const DBfamValue& v) { return std::string(reinterpret_cast<const char*>(v.data), v.size); }

constexpr std::uint8_t kVfp = 0x30;

TEST(FamilyVersions, EachVersionByteIsNamedAndPicksItsMemoForm) {
  // Version 0x30 does not settle the memo form by itself: with table flags 0 it has none, with
  // flag value 2 it uses kFpt. In the dBase rows the version byte alone decides, as with 0x03
  // against 0x83.
  static const struct {
    std::uint8_t version;
    std::uint8_t tableFlags;
    const char* name;
    DBfamMemoForm memo;
  } cases[] = {
      {0x02, 0, "FoxBASE", DBfamMemoForm::kNone},        {0xFB, 0, "FoxBASE", DBfamMemoForm::kNone},
      {0x03, 0, "dBase III+", DBfamMemoForm::kNone},     {0x83, 0, "dBase III+", DBfamMemoForm::kDbt3},
      {0x43, 0, "dBase IV", DBfamMemoForm::kNone},       {0x63, 0, "dBase IV", DBfamMemoForm::kNone},
      {0x7B, 0, "dBase IV", DBfamMemoForm::kDbt4},       {0x8B, 0, "dBase IV", DBfamMemoForm::kDbt4},
      {0xCB, 0, "dBase IV", DBfamMemoForm::kDbt4},       {0xF5, 0, "FoxPro 2", DBfamMemoForm::kFpt},
      {0x30, 0, "Visual FoxPro", DBfamMemoForm::kNone},  {0x30, 2, "Visual FoxPro", DBfamMemoForm::kFpt},
      {0x31, 2, "Visual FoxPro", DBfamMemoForm::kFpt},   {0x32, 0, "Visual FoxPro", DBfamMemoForm::kNone},
  };
  TestDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    FamSpec s;
    s.version = c.version;
    s.tableFlags = c.tableFlags;
    s.languageDriver = 0x57;
    s.fields = {{"NAME", 'C', 4}};
    s.records = {{{"abcd"}}};
    WriteFile(dir.File("V.DBF"), BuildFam(s));
    Opened o;
    Open(dir.File("V.DBF"), &o);
    // No memo file is written beside the table, so even a version with a memo form has to open
    // without one.
    ASSERT_NE(o.t, nullptr) << o.why;
    EXPECT_STREQ(o.t->info.versionName, c.name);
    EXPECT_EQ(o.t->memoForm, c.memo);
    EXPECT_EQ(o.t->info.languageDriver, 0x57);
    EXPECT_EQ(o.t->info.vfp, c.version >= 0x30 && c.version <= 0x32);
    const unsigned char* rec = DBfamRecord(o.t, 1);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(Str(DBfamDecode(o.t, o.t->fields[0], rec)), "abcd");
  }
}

TEST(FamilyVersions, RefusedTablesSayWhatTheyAre) {
  // Versions 0x8B and 0x03 open in the test above; here only their nonzero encryption byte makes
  // them refused. Both 1 and 0x5A are used because any nonzero value counts, not one particular
  // mark.
  static const struct {
    std::uint8_t version;
    std::uint8_t encrypted;
    const char* says;
  } cases[] = {
      {0x04, 0, "a dBase 7 table (version byte 0x04)"},
      {0x8C, 0, "a dBase 7 table (version byte 0x8C)"},
      {0x8B, 1, "an encrypted dBase IV table"},
      {0x03, 0x5A, "an encrypted dBase III+ table"},
      {0x00, 0, "version byte 0x00 is not one of the dBase family"},
      {0xE5, 0, "version byte 0xE5 is not one of the dBase family"},
  };
  TestDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    FamSpec s;
    s.version = c.version;
    s.encrypted = c.encrypted;
    s.fields = {{"NAME", 'C', 4}};
    s.records = {{{"abcd"}}};
    WriteFile(dir.File("R.DBF"), BuildFam(s));
    Opened o;
    Open(dir.File("R.DBF"), &o);
    EXPECT_EQ(o.t, nullptr);
    EXPECT_EQ(o.fail, DBfamOpenFail::kRefused);
    // Position 0 means the reason starts with the expected words; more text may follow them.
    EXPECT_EQ(o.why.find(c.says), 0u) << o.why;
    DBfamInfo info;
    std::string head = BuildFam(s);
    // The probe judges header bytes in memory and returns a non-empty reason for a refused table.
    // It still has to fill info on refusal, which the check of info.encrypted relies on.
    EXPECT_FALSE(DBfamProbe(reinterpret_cast<const unsigned char*>(head.data()), head.size(), &info).empty());
    EXPECT_EQ(info.encrypted, c.encrypted != 0);
  }
}

TEST(FamilyOpen, MissingShortAndNonRegularFilesFail) {
  TestDir dir;
  Opened missing;
  Open(dir.File("NONE.DBF"), &missing);
  EXPECT_EQ(missing.fail, DBfamOpenFail::kCannotOpen);
  Opened directory;
  // The path exists but names a directory, so being able to find it is not enough for an open.
  Open(dir.path(), &directory);
  EXPECT_EQ(directory.fail, DBfamOpenFail::kCannotOpen);
  // The explicit length 4 fixes the file's size. The first byte, 0x03, is an accepted version, so
  // the failure has to come from the missing rest of the 32-byte header and be kDamaged, not
  // kRefused.
  WriteFile(dir.File("S.DBF"), std::string("\x03\x7c\x03\x0f", 4));
  Opened shortFile;
  Open(dir.File("S.DBF"), &shortFile);
  EXPECT_EQ(shortFile.fail, DBfamOpenFail::kDamaged);
}

// Inputs are only read: a table without any write permission opens.
TEST(FamilyOpen, ReadsATableWithoutWritePermission) {
  TestDir dir;
  FamSpec s;
  s.fields = {{"NAME", 'C', 4}};
  s.records = {{{"abcd"}}};
  WriteFile(dir.File("RO.DBF"), BuildFam(s));
  ASSERT_EQ(chmod(dir.File("RO.DBF").c_str(), 0444), 0);
  Opened o;
  Open(dir.File("RO.DBF"), &o);
  ASSERT_NE(o.t, nullptr) << o.why;
  EXPECT_NE(DBfamRecord(o.t, 1), nullptr);
}

TEST(FamilyHeader, ShapesThatWritersLeave) {
  TestDir dir;
  // VFP: the container link between the terminator and record 1, field
  // offsets stored in the descriptors, a hidden _NullFlags.
  FamSpec vfp;
  vfp.version = kVfp;
  // Each entry gives name, type, width, decimals and flags. Of the flag bits, 0x01 hides a field,
  // 0x02 makes it nullable and 0x04 makes it binary, while 0x0C as a whole means autoincrement.
  vfp.fields = {{"ID", 'I', 4, 0, 0x0C}, {"NAME", 'C', 3}, {"_NullFlags", '0', 1, 0, 0x05}};
  vfp.records = {{{Le32(7), "abc", std::string(1, '\0')}}};
  WriteFile(dir.File("VFP.DBF"), BuildFam(vfp));
  Opened o;
  Open(dir.File("VFP.DBF"), &o);
  ASSERT_NE(o.t, nullptr) << o.why;
  // The fixed head, three descriptors of 32 bytes, the terminator and the 263-byte container link
  // add up to 392, where record 1 starts.
  EXPECT_EQ(o.t->info.headerLength, 32 + 3 * 32 + 1 + 263);
  ASSERT_EQ(o.t->fields.size(), 3u);
  EXPECT_TRUE(o.t->fields[0].autoincrement);
  // The autoincrement value 0x0C contains the binary bit 0x04, so testing that bit alone would
  // wrongly mark ID as binary.
  EXPECT_FALSE(o.t->fields[0].binary);
  EXPECT_TRUE(o.t->fields[2].hidden);
  // nullFlags is the index of the _NullFlags field in fields, not a bit mask.
  EXPECT_EQ(o.t->nullFlags, 2);
  // One byte of deletion mark and the four bytes of ID come before NAME.
  EXPECT_EQ(o.t->fields[1].offset, 5u);
  const unsigned char* rec = DBfamRecord(o.t, 1);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(DBfamDecode(o.t, o.t->fields[0], rec).integer, 7);
  EXPECT_EQ(Str(DBfamDecode(o.t, o.t->fields[1], rec)), "abc");

  // Some writers end the field list with LF where bytes 8-9 agree.
  FamSpec lf;
  lf.fields = {{"NAME", 'C', 3}};
  lf.records = {{{"xyz"}}};
  lf.terminator = 0x0A;
  WriteFile(dir.File("LF.DBF"), BuildFam(lf));
  Opened l;
  Open(dir.File("LF.DBF"), &l);
  ASSERT_NE(l.t, nullptr) << l.why;
  EXPECT_EQ(Str(DBfamDecode(l.t, l.t->fields[0], DBfamRecord(l.t, 1))), "xyz");
  // ... but not where record 1 is said to start later: the LF is then no end.
  lf.headerLength = 32 + 32 + 1 + 32;
  // The header now claims 97 bytes where one field needs 65. The extra 32 leave room for another
  // descriptor, so the LF at byte 64 could be the start of one and cannot be taken as the end of
  // the list.
  WriteFile(dir.File("LF2.DBF"), BuildFam(lf));
  Opened l2;
  Open(dir.File("LF2.DBF"), &l2);
  EXPECT_EQ(l2.fail, DBfamOpenFail::kDamaged);
}

TEST(FamilyHeader, DamagedHeadersAreRefused) {
  // The first shape says its records are 5 bytes long, but the deletion mark and a C(10) field
  // need 11. The second says record 1 starts at byte 40, although two descriptors and a terminator
  // reach to 97. The third has a nullable field and nowhere to keep its null bit. In the last,
  // five nullable V fields take two bits each, ten in all, while a one-byte _NullFlags holds
  // eight.
  static const struct {
    const char* name;
    FamSpec shape;
  } cases[] = {
      {"fields wider than the record", {0x03, 0, 0, 0, {{"A", 'C', 10}}, {}, 0x0D, {}, 5, {}}},
      {"field list past record 1", {0x03, 0, 0, 0, {{"A", 'C', 10}, {"B", 'C', 2}}, {}, 0x0D, {}, {}, 40}},
      {"null bit without _NullFlags", {kVfp, 0, 0, 0, {{"A", 'I', 4, 0, 0x02}}, {}, 0x0D, {}, {}, {}}},
      {"more bits than _NullFlags holds",
       {kVfp, 0, 0, 0,
        {{"A", 'V', 4, 0, 0x02}, {"B", 'V', 4, 0, 0x02}, {"C", 'V', 4, 0, 0x02}, {"D", 'V', 4, 0, 0x02},
         {"E", 'V', 4, 0, 0x02}, {"_NullFlags", '0', 1, 0, 0x05}},
        {}, 0x0D, {}, {}, {}}},
  };
  TestDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir.File("D.DBF"), BuildFam(c.shape));
    Opened o;
    Open(dir.File("D.DBF"), &o);
    EXPECT_EQ(o.t, nullptr);
    EXPECT_EQ(o.fail, DBfamOpenFail::kDamaged);
    EXPECT_EQ(o.why.find("a damaged header: "), 0u) << o.why;
  }
}

// Clipper stores a C field wider than 255 as width + 256 * decimals; the
// record length tells whether a table means it.
TEST(FamilyHeader, ClipperWideCharacterFields) {
  TestDir dir;
  FamSpec wide;
  // Width 300 is stored as width 44 with 1 decimal, since 44 + 256 = 300. The record length is 1 +
  // 300 + 3 = 304; reading the width as plain 44 would give only 48, so the wide reading is the
  // one that fits.
  wide.fields = {{"NOTE", 'C', 300}, {"N", 'N', 3}};
  wide.records = {{{std::string(299, 'x') + "y", "42"}}};
  WriteFile(dir.File("W.DBF"), BuildFam(wide));
  Opened w;
  Open(dir.File("W.DBF"), &w);
  ASSERT_NE(w.t, nullptr) << w.why;
  EXPECT_TRUE(w.t->fields[0].wideC);
  EXPECT_EQ(w.t->fields[0].width, 300u);
  EXPECT_EQ(w.t->fields[1].offset, 301u);
  const unsigned char* rec = DBfamRecord(w.t, 1);
  // The closing "y" is the field's 300th byte, so a value cut short at 44 or 255 would not match.
  EXPECT_EQ(Str(DBfamDecode(w.t, w.t->fields[0], rec)), std::string(299, 'x') + "y");
  EXPECT_EQ(Str(DBfamDecode(w.t, w.t->fields[1], rec)), "42");

  // A C field with decimals whose plain width adds up keeps its width.
  FamSpec plain;
  // Read the wide way, CODE would be 5 + 2 * 256 = 517 bytes. The record is 1 + 5 + 3 = 9 bytes
  // long, which fits the plain width.
  plain.fields = {{"CODE", 'C', 5, 2}, {"N", 'N', 3}};
  plain.records = {{{"ab", "7"}}};
  WriteFile(dir.File("P.DBF"), BuildFam(plain));
  Opened p;
  Open(dir.File("P.DBF"), &p);
  ASSERT_NE(p.t, nullptr) << p.why;
  EXPECT_FALSE(p.t->fields[0].wideC);
  EXPECT_EQ(p.t->fields[0].width, 5u);
  EXPECT_EQ(Str(DBfamDecode(p.t, p.t->fields[1], DBfamRecord(p.t, 1))), "7");
}

// The case tables fill this by position, so a row that sets a late member has to spell out the
// ones before it: block is the tenth value, logical the ninth. Reordering members would shift the
// meaning of those rows.
struct Expect {
  DBfamKind kind;
  std::string text = {};
  std::int64_t integer = 0;
  double real = 0;
  int y = 0, m = 0, d = 0;
  std::uint32_t msec = 0;
  bool logical = false;
  std::uint32_t block = 0;
};

// Compares the kind first and then only the members that belong to it. The ASSERT leaves this
// function alone, not the calling test, so later cases still run. Nothing more is compared for
// kNull and kInvalid.
void Check(const DBfamValue& v, const Expect& e) {
  ASSERT_EQ(static_cast<int>(v.kind), static_cast<int>(e.kind)) << v.why;
  switch (e.kind) {
    case DBfamKind::kText:
    case DBfamKind::kBytes:
    case DBfamKind::kDigits: EXPECT_EQ(Str(v), e.text); break;
    case DBfamKind::kInt:
    case DBfamKind::kCurrency: EXPECT_EQ(v.integer, e.integer); break;
    // Exact equality is right here, because the double is stored and read as the same eight bytes
    // with no arithmetic between.
    case DBfamKind::kDouble: EXPECT_EQ(v.real, e.real); break;
    // The date part of a date-time is compared by the kDate case it falls into.
    case DBfamKind::kDateTime: EXPECT_EQ(v.msec, e.msec); [[fallthrough]];
    case DBfamKind::kDate:
      EXPECT_EQ(v.year, e.y);
      EXPECT_EQ(v.month, e.m);
      EXPECT_EQ(v.day, e.d);
      break;
    case DBfamKind::kLogical: EXPECT_EQ(v.logical, e.logical); break;
    case DBfamKind::kMemo: EXPECT_EQ(v.block, e.block); break;
    default: break;
  }
}

std::string NaNBytes() { return LeDouble(std::numeric_limits<double>::quiet_NaN()); }

// One single-field table per case: dBase III+ (0x03) for the dBase types,
// Visual FoxPro (0x30) for its own.
TEST(FamilyValues, EachTypeWithItsEdges) {
  using K = DBfamKind;
  const std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
  const std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
  const struct {
    const char* name;
    // The version changes what a type letter means: B is a double in Visual FoxPro but a memo
    // reference in 0x8B, and an M field holds a 4-byte binary block number in the first and ten
    // digits in 0x83.
    std::uint8_t version;
    char type;
    int width;
    std::uint8_t flags;
    // The field's raw bytes. Where they include a NUL the string is built with an explicit length,
    // as a plain literal would end there.
    std::string stored;
    // kNull stands for a value that is absent, kInvalid for bytes that make no value. Blank N, D,
    // L, T and M fields are null, while a blank C is an empty text. Currency counts
    // ten-thousandths, so 1234.5678 is 12345678. A date-time holds a Julian day and milliseconds:
    // day 2440588 is 1 January 1970, and 86399999 is the last millisecond allowed, so 86400000 is
    // invalid. Day 0 is null whatever its time part says.
    Expect want;
  } cases[] = {
      {"C trailing blanks", 0x03, 'C', 6, 0, "ab c  ", {K::kText, "ab c"}},
      {"C cut at NUL", 0x03, 'C', 6, 0, std::string("ab\0cd ", 6), {K::kText, "ab"}},
      {"C blank is empty, not null", 0x03, 'C', 4, 0, "    ", {K::kText, ""}},
      {"C binary keeps every byte", kVfp, 'C', 4, 0x04, std::string("a\0 \n", 4), {K::kBytes, std::string("a\0 \n", 4)}},
      {"N digits trimmed", 0x03, 'N', 8, 0, "  -12.50", {K::kDigits, "-12.50"}},
      {"N leading plus and bare point", 0x03, 'N', 5, 0, "  +.5", {K::kDigits, "+.5"}},
      {"N blank", 0x03, 'N', 5, 0, "     ", {K::kNull}},
      {"N overflow", 0x03, 'N', 5, 0, "*****", {K::kInvalid}},
      {"N two points", 0x03, 'N', 5, 0, "1.2.3", {K::kInvalid}},
      {"F exponent", 0x43, 'F', 8, 0, "  1.5E+3", {K::kDigits, "1.5E+3"}},
      {"D leap day", 0x03, 'D', 8, 0, "20240229", {K::kDate, "", 0, 0, 2024, 2, 29}},
      {"D no such day", 0x03, 'D', 8, 0, "20230229", {K::kInvalid}},
      {"D month 13", 0x03, 'D', 8, 0, "20231345", {K::kInvalid}},
      {"D blank", 0x03, 'D', 8, 0, "        ", {K::kNull}},
      {"D zeros", 0x03, 'D', 8, 0, "00000000", {K::kNull}},
      {"L T", 0x03, 'L', 1, 0, "T", {K::kLogical, "", 0, 0, 0, 0, 0, 0, true}},
      {"L y", 0x03, 'L', 1, 0, "y", {K::kLogical, "", 0, 0, 0, 0, 0, 0, true}},
      {"L n", 0x03, 'L', 1, 0, "n", {K::kLogical, "", 0, 0, 0, 0, 0, 0, false}},
      {"L ?", 0x03, 'L', 1, 0, "?", {K::kNull}},
      {"L blank", 0x03, 'L', 1, 0, " ", {K::kNull}},
      {"L other", 0x03, 'L', 1, 0, "X", {K::kInvalid}},
      {"I lowest", kVfp, 'I', 4, 0, Le32(0x80000000u), {K::kInt, "", -2147483648LL}},
      {"I highest", kVfp, 'I', 4, 0, Le32(0x7FFFFFFFu), {K::kInt, "", 2147483647}},
      {"I minus one", kVfp, 'I', 4, 0, Le32(0xFFFFFFFFu), {K::kInt, "", -1}},
      {"Y lowest", kVfp, 'Y', 8, 0, Le64(static_cast<std::uint64_t>(kMin64)), {K::kCurrency, "", kMin64}},
      {"Y highest", kVfp, 'Y', 8, 0, Le64(static_cast<std::uint64_t>(kMax64)), {K::kCurrency, "", kMax64}},
      {"Y minus a ten-thousandth", kVfp, 'Y', 8, 0, Le64(~std::uint64_t{0}), {K::kCurrency, "", -1}},
      {"Y 1234.5678", kVfp, 'Y', 8, 0, Le64(12345678), {K::kCurrency, "", 12345678}},
      {"B double", kVfp, 'B', 8, 0, LeDouble(-3.25), {K::kDouble, "", 0, -3.25}},
      {"B NaN", kVfp, 'B', 8, 0, NaNBytes(), {K::kInvalid}},
      {"B infinite", kVfp, 'B', 8, 0, LeDouble(HUGE_VAL), {K::kInvalid}},
      {"T day 0 is null", kVfp, 'T', 8, 0, JulianTime(0, 12345), {K::kNull}},
      {"T 1970 at midnight", kVfp, 'T', 8, 0, JulianTime(2440588, 0), {K::kDateTime, "", 0, 0, 1970, 1, 1, 0}},
      {"T last millisecond", kVfp, 'T', 8, 0, JulianTime(2451545, 86399999),
       {K::kDateTime, "", 0, 0, 2000, 1, 1, 86399999}},
      {"T leap day noon", kVfp, 'T', 8, 0, JulianTime(2460370, 43200000), {K::kDateTime, "", 0, 0, 2024, 2, 29, 43200000}},
      {"T year 1", kVfp, 'T', 8, 0, JulianTime(1721426, 0), {K::kDateTime, "", 0, 0, 1, 1, 1, 0}},
      {"T a day long", kVfp, 'T', 8, 0, JulianTime(2440588, 86400000), {K::kInvalid}},
      {"T blank", kVfp, 'T', 8, 0, "        ", {K::kNull}},
      {"M digits", 0x83, 'M', 10, 0, MemoDigits(5), {K::kMemo, "", 0, 0, 0, 0, 0, 0, false, 5}},
      {"M blank", 0x83, 'M', 10, 0, "          ", {K::kNull}},
      {"M zero", 0x83, 'M', 10, 0, "0000000000", {K::kNull}},
      {"M junk", 0x83, 'M', 10, 0, "     12x  ", {K::kInvalid}},
      {"M VFP binary", kVfp, 'M', 4, 0, Le32(70000), {K::kMemo, "", 0, 0, 0, 0, 0, 0, false, 70000}},
      {"M VFP none", kVfp, 'M', 4, 0, Le32(0), {K::kNull}},
      {"B outside VFP is a memo", 0x8B, 'B', 10, 0, MemoDigits(9), {K::kMemo, "", 0, 0, 0, 0, 0, 0, false, 9}},
      {"G in FoxPro 2", 0xF5, 'G', 10, 0, MemoDigits(3), {K::kMemo, "", 0, 0, 0, 0, 0, 0, false, 3}},
      {"W blob", kVfp, 'W', 4, 0, Le32(8), {K::kMemo, "", 0, 0, 0, 0, 0, 0, false, 8}},
      {"unknown type", 0x03, 'X', 2, 0, "ab", {K::kInvalid}},
  };
  TestDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FamSpec s;
    s.version = c.version;
    s.fields = {{"F", c.type, c.width, 0, c.flags}};
    s.records = {{{c.stored}}};
    WriteFile(dir.File("T.DBF"), BuildFam(s));
    Opened o;
    Open(dir.File("T.DBF"), &o);
    // A bad value, or even an unknown field type, must not stop the table from opening; it shows
    // up only when that field is decoded.
    ASSERT_NE(o.t, nullptr) << o.why;
    const unsigned char* rec = DBfamRecord(o.t, 1);
    ASSERT_NE(rec, nullptr);
    Check(DBfamDecode(o.t, o.t->fields[0], rec), c.want);
  }
}

// A VFP table as VFP lays out nullable and variable-length fields: NAME
// V(8) nullable takes bits 0 (length) and 1 (null), RAW Q(5) bit 2
// (length), QTY I nullable bit 3 (null).
TEST(FamilyValues, NullFlagsBitsOfVarcharVarbinaryAndNullableFields) {
  using K = DBfamKind;
  static const struct {
    const char* name;
    // The byte stored in _NullFlags. 0x05 sets bits 0 and 2, so NAME and RAW are both short; 0x02
    // makes NAME null and 0x08 makes QTY null.
    unsigned char flags;
    // With its length bit set, a field keeps the length in its last byte: NAME ending in 3 gives
    // "abc", and RAW ending in 1 gives one byte. With the bit clear, the last byte is data and the
    // whole width counts. An 8-byte field therefore holds at most 7 bytes in the short form, which
    // is why a length of 8 is invalid.
    std::string nameBytes, rawBytes;
    Expect name_, raw, qty;
  } cases[] = {
      {"no bits: whole widths", 0x00, "abcdefgh", "\x01\x02\x03\x04\x05", {K::kText, "abcdefgh"},
       {K::kBytes, "\x01\x02\x03\x04\x05"}, {K::kInt, "", 42}},
      {"length bits", 0x05, std::string("abc\0\0\0\0\x03", 8), std::string("\x09\0\0\0\x01", 5),
       {K::kText, "abc"}, {K::kBytes, std::string("\x09", 1)}, {K::kInt, "", 42}},
      {"length bit, empty value", 0x01, std::string("\0\0\0\0\0\0\0\0", 8), "\x01\x02\x03\x04\x05",
       {K::kText, ""}, {K::kBytes, "\x01\x02\x03\x04\x05"}, {K::kInt, "", 42}},
      {"NAME's null bit beats its bytes", 0x02, "abcdefgh", "\x01\x02\x03\x04\x05", {K::kNull},
       {K::kBytes, "\x01\x02\x03\x04\x05"}, {K::kInt, "", 42}},
      {"QTY's null bit", 0x08, "abcdefgh", "\x01\x02\x03\x04\x05", {K::kText, "abcdefgh"},
       {K::kBytes, "\x01\x02\x03\x04\x05"}, {K::kNull}},
      {"a length past the field", 0x01, std::string("abcdefg\x08", 8), "\x01\x02\x03\x04\x05", {K::kInvalid},
       {K::kBytes, "\x01\x02\x03\x04\x05"}, {K::kInt, "", 42}},
  };
  TestDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FamSpec s;
    s.version = kVfp;
    s.fields = {{"NAME", 'V', 8, 0, 0x02}, {"RAW", 'Q', 5}, {"QTY", 'I', 4, 0, 0x02}, {"_NullFlags", '0', 1, 0, 0x05}};
    s.records = {{{c.nameBytes, c.rawBytes, Le32(42), std::string(1, static_cast<char>(c.flags))}}};
    WriteFile(dir.File("N.DBF"), BuildFam(s));
    Opened o;
    Open(dir.File("N.DBF"), &o);
    ASSERT_NE(o.t, nullptr) << o.why;
    // Bits are handed out in field order, a field's length bit before its null bit, and a field
    // takes only those it needs. RAW is not nullable, so QTY's null bit follows directly after
    // RAW's length bit.
    EXPECT_EQ(o.t->fields[0].lengthBit, 0);
    EXPECT_EQ(o.t->fields[0].nullBit, 1);
    EXPECT_EQ(o.t->fields[1].lengthBit, 2);
    EXPECT_EQ(o.t->fields[2].nullBit, 3);
    const unsigned char* rec = DBfamRecord(o.t, 1);
    ASSERT_NE(rec, nullptr);
    Check(DBfamDecode(o.t, o.t->fields[0], rec), c.name_);
    Check(DBfamDecode(o.t, o.t->fields[1], rec), c.raw);
    Check(DBfamDecode(o.t, o.t->fields[2], rec), c.qty);
  }
}

// Records come through a window; they must come whole and in place across
// its edges, and a record the file does not hold whole is refused.
TEST(FamilyRecords, ManyRecordsAcrossWindowsAndATruncatedOne) {
  TestDir dir;
  FamSpec s;
  s.fields = {{"N", 'N', 6}, {"PAD", 'C', 94}};
  // Each record carries its number, a pad letter that depends on the number, and a deletion mark
  // on every seventh, so a record read from the wrong place shows up in more than one check.
  for (int i = 1; i <= 3000; ++i) s.records.push_back({{std::to_string(i), std::string(94, 'a' + i % 26)}, i % 7 == 0});
  std::string bytes = BuildFam(s);
  // A record is 1 + 6 + 94 = 101 bytes. Dropping the end mark and 50 bytes leaves 51 bytes of
  // record 3000, while the header still counts 3000 records.
  bytes.resize(bytes.size() - 1 - 50);  // no end mark, the last record cut
  WriteFile(dir.File("MANY.DBF"), bytes);
  Opened o;
  Open(dir.File("MANY.DBF"), &o);
  ASSERT_NE(o.t, nullptr) << o.why;
  for (std::uint32_t n = 1; n < 3000; ++n) {
    const unsigned char* rec = DBfamRecord(o.t, n);
    ASSERT_NE(rec, nullptr) << n;
    ASSERT_EQ(Str(DBfamDecode(o.t, o.t->fields[0], rec)), std::to_string(n));
    // Byte 0 is the deletion mark and N takes the next six, so this is the first byte of PAD.
    ASSERT_EQ(rec[1 + 6], 'a' + n % 26) << n;
    ASSERT_EQ(DBfamDeleted(rec), n % 7 == 0) << n;
  }
  // Record 3000 is within the header's count but not whole in the file; 0 and 3001 lie outside the
  // range 1 to 3000.
  EXPECT_EQ(DBfamRecord(o.t, 3000), nullptr);
  EXPECT_EQ(DBfamRecord(o.t, 0), nullptr);
  EXPECT_EQ(DBfamRecord(o.t, 3001), nullptr);
  // Going back to an early record after reading to the end, and after refused requests, has to
  // work as well: access is not forward only.
  EXPECT_EQ(Str(DBfamDecode(o.t, o.t->fields[0], DBfamRecord(o.t, 17))), "17");
}

}  // namespace
