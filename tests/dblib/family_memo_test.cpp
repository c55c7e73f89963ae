// Memo files of the dBase family: each form with its block sizes and memo
// types, finding the file in any letter case, and damage that must give no
// value (and a reason) rather than a wrong one. Fixtures come from
// tests/support/famwriter; each says which program writes that shape.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dblib/family.h"
#include "tests/support/dbfwriter.h"
#include "tests/support/famwriter.h"
#include "tests/support/testdir.h"

namespace {

struct Opened {
  DBfamTable* t = nullptr;
  DBfamOpenFail fail = DBfamOpenFail::kNone;
  std::string why;
  ~Opened() { DBfamClose(t); }
};

std::string Str(const DBfamMemoValue& v) { return std::string(reinterpret_cast<const char*>(v.data), v.size); }

// A table with one memo field NOTE and one record per reference, written
// as `version`'s program writes it: 10 ASCII digits, or VFP's 4 bytes.
void WriteMemoTable(const std::string& path, std::uint8_t version, char type, const std::vector<std::uint32_t>& refs) {
  bool vfp = version == 0x30;
  FamSpec s;
  s.version = version;
  s.tableFlags = vfp ? 0x02 : 0;
  s.fields = {{"ID", 'C', 2}, {"NOTE", type, vfp ? 4 : 10}};
  for (std::uint32_t r : refs) s.records.push_back({{"x", vfp ? Le32(r) : MemoDigits(r)}});
  WriteFile(path, BuildFam(s));
}

// The memo of record n, through the calls a converter makes.
DBfamMemoResult MemoOf(DBfamTable* t, std::uint32_t n, DBfamMemoValue* out) {
  const unsigned char* rec = DBfamRecord(t, n);
  EXPECT_NE(rec, nullptr);
  if (rec == nullptr) return DBfamMemoResult::kDamaged;
  DBfamValue v = DBfamDecode(t, t->fields[1], rec);
  EXPECT_EQ(v.kind, DBfamKind::kMemo) << v.why;
  return DBfamMemo(t, t->fields[1], v.block, out);
}

TEST(FamilyMemo, EachFormReadsItsMemos) {
  const std::string longText(70000, 'L');  // longer than one piece of a dBase III+ memo read
  static const struct {
    const char* name;
    std::uint8_t version;
    char type;
    const char* memoName;
    int form;  // 3, 4: .DBT of dBase III+ / IV; else .FPT with this block size
    std::uint16_t blockSize;
  } cases[] = {
      {"dBase III+ .DBT", 0x83, 'M', "T.DBT", 3, 512},
      {"dBase IV .DBT, 512-byte blocks", 0x8B, 'M', "T.DBT", 4, 512},
      {"dBase IV .DBT, 64-byte blocks", 0x8B, 'M', "T.DBT", 4, 64},
      {"dBase IV .DBT, 1024-byte blocks", 0x7B, 'M', "T.DBT", 4, 1024},
      {"FoxPro 2 .FPT, 64-byte blocks", 0xF5, 'M', "T.FPT", 0, 64},
      {"Visual FoxPro .FPT, 32-byte blocks", 0x30, 'M', "T.FPT", 0, 32},
      {"Visual FoxPro .FPT, 512-byte blocks", 0x30, 'M', "T.FPT", 0, 512},
  };
  TestDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> texts = {"first memo\r\nline two", longText, ""};
    MemoFile m;
    if (c.form == 3) m = BuildDbt3(texts);
    if (c.form == 4) m = BuildDbt4(c.blockSize, texts);
    if (c.form == 0) m = BuildFpt(c.blockSize, {{1, texts[0]}, {1, texts[1]}, {1, texts[2]}});
    WriteFile(dir.File(c.memoName), m.bytes);
    WriteMemoTable(dir.File("T.DBF"), c.version, c.type, m.blocks);
    Opened o;
    o.t = DBfamOpen(dir.File("T.DBF").c_str(), &o.fail, &o.why);
    ASSERT_NE(o.t, nullptr) << o.why;
    EXPECT_EQ(o.t->memoTrouble, "");
    EXPECT_EQ(o.t->memoBlockSize, c.blockSize);
    for (std::uint32_t n = 1; n <= 3; ++n) {
      DBfamMemoValue v;
      ASSERT_EQ(MemoOf(o.t, n, &v), DBfamMemoResult::kOk) << v.why;
      EXPECT_EQ(Str(v), texts[n - 1]);
      EXPECT_FALSE(v.binary);
    }
    std::remove(dir.File(c.memoName).c_str());
  }
}

// Text or bytes: an .FPT says per memo; a .DBT by the field's type.
TEST(FamilyMemo, BinaryMemosByTypeAndField) {
  TestDir dir;
  MemoFile fpt = BuildFpt(64, {{0, "\x89PNG"}, {1, "text"}, {2, "OLE"}});
  WriteFile(dir.File("P.FPT"), fpt.bytes);
  static const struct {
    char type;
    bool binary[3];
  } cases[] = {{'M', {true, false, true}}, {'G', {true, false, true}}, {'W', {true, true, true}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    WriteMemoTable(dir.File("P.DBF"), 0x30, c.type, fpt.blocks);
    Opened o;
    o.t = DBfamOpen(dir.File("P.DBF").c_str(), &o.fail, &o.why);
    ASSERT_NE(o.t, nullptr) << o.why;
    for (std::uint32_t n = 1; n <= 3; ++n) {
      DBfamMemoValue v;
      ASSERT_EQ(MemoOf(o.t, n, &v), DBfamMemoResult::kOk) << v.why;
      EXPECT_EQ(v.binary, c.binary[n - 1]) << n;
    }
  }
  // dBase IV's B memo is bytes, its M memo text.
  MemoFile dbt = BuildDbt4(512, {"abc"});
  WriteFile(dir.File("Q.DBT"), dbt.bytes);
  for (char type : {'M', 'B'}) {
    WriteMemoTable(dir.File("Q.DBF"), 0x8B, type, dbt.blocks);
    Opened o;
    o.t = DBfamOpen(dir.File("Q.DBF").c_str(), &o.fail, &o.why);
    ASSERT_NE(o.t, nullptr) << o.why;
    DBfamMemoValue v;
    ASSERT_EQ(MemoOf(o.t, 1, &v), DBfamMemoResult::kOk);
    EXPECT_EQ(Str(v), "abc");
    EXPECT_EQ(v.binary, type == 'B');
  }
}

// The memo file is found as every companion file is: the whole name in any
// letter case; of several, the one with the table's stem as written, and
// where none is, none at all.
TEST(FamilyMemo, TheMemoFileIsFoundInAnyLetterCase) {
  static const struct {
    const char* table;
    std::vector<const char*> memos;  // written, each holding its own name
    const char* found;               // nullptr: none is taken
    DBfamMemoState state;
    const char* trouble;
  } cases[] = {
      {"Cust.DBF", {"Cust.dbt"}, "Cust.dbt", DBfamMemoState::kOpen, ""},
      {"Cust.DBF", {"Cust.dBT"}, "Cust.dBT", DBfamMemoState::kOpen, ""},
      {"085_test.dbf", {"085_TEST.DBT"}, "085_TEST.DBT", DBfamMemoState::kOpen, ""},
      {"t.dbf", {"T.DBT", "t.DBT"}, "t.DBT", DBfamMemoState::kOpen, ""},
      {"t.dbf", {"T.DBT", "T.dbt"}, nullptr, DBfamMemoState::kAmbiguous,
       "several files could be its memo file (T.DBT, T.dbt), none named as the table is"},
      {"t.dbf", {"t.DBT.bak"}, nullptr, DBfamMemoState::kMissing, "its memo file t.DBT is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " beside " + c.memos[0]);
    TestDir dir;
    std::vector<std::uint32_t> blocks;
    for (const char* memo : c.memos) {
      MemoFile m = BuildDbt3({memo});
      WriteFile(dir.File(memo), m.bytes);
      blocks = m.blocks;
    }
    WriteMemoTable(dir.File(c.table), 0x83, 'M', blocks);
    Opened o;
    o.t = DBfamOpen(dir.File(c.table).c_str(), &o.fail, &o.why);
    ASSERT_NE(o.t, nullptr) << o.why;
    EXPECT_EQ(o.t->memoState, c.state);
    EXPECT_EQ(o.t->memoTrouble, c.trouble);
    DBfamMemoValue v;
    if (c.found == nullptr) {
      EXPECT_EQ(MemoOf(o.t, 1, &v), DBfamMemoResult::kMissing);
      continue;
    }
    EXPECT_EQ(o.t->memoPath, dir.File(c.found));
    ASSERT_EQ(MemoOf(o.t, 1, &v), DBfamMemoResult::kOk) << v.why;
    EXPECT_EQ(Str(v), c.found);
  }
}

// A missing memo file is no failure of the open: every memo is null, for
// one reason the caller can report once (and refuse the table for).
TEST(FamilyMemo, MissingOrUnusableMemoFileMakesEveryMemoNull) {
  TestDir dir;
  WriteMemoTable(dir.File("GONE.DBF"), 0x83, 'M', {1, 2});
  Opened o;
  o.t = DBfamOpen(dir.File("GONE.DBF").c_str(), &o.fail, &o.why);
  ASSERT_NE(o.t, nullptr) << o.why;
  EXPECT_EQ(o.t->memoState, DBfamMemoState::kMissing);
  EXPECT_EQ(o.t->memoTrouble, "its memo file GONE.DBT is missing");
  for (std::uint32_t n = 1; n <= 2; ++n) {
    DBfamMemoValue v;
    EXPECT_EQ(MemoOf(o.t, n, &v), DBfamMemoResult::kMissing);
    EXPECT_STREQ(v.why, "its memo file GONE.DBT is missing");
    EXPECT_EQ(v.size, 0u);
  }

  // An .FPT that gives a block size of 0 cannot place any memo.
  MemoFile m = BuildFpt(64, {{1, "x"}});
  m.bytes[6] = m.bytes[7] = '\0';
  WriteFile(dir.File("ZERO.FPT"), m.bytes);
  WriteMemoTable(dir.File("ZERO.DBF"), 0xF5, 'M', m.blocks);
  Opened z;
  z.t = DBfamOpen(dir.File("ZERO.DBF").c_str(), &z.fail, &z.why);
  ASSERT_NE(z.t, nullptr) << z.why;
  EXPECT_EQ(z.t->memoState, DBfamMemoState::kUnusable);
  DBfamMemoValue v;
  EXPECT_EQ(MemoOf(z.t, 1, &v), DBfamMemoResult::kMissing);
  EXPECT_EQ(std::string(v.why), "its memo file " + dir.File("ZERO.FPT") + " gives a block size of 0");
}

// A caller that shows no memo leaves the file alone: not even looked for,
// so that it need not be there.
TEST(FamilyMemo, LeftMemoFileIsNotOpened) {
  TestDir dir;
  MemoFile m = BuildDbt3({"kept"});
  WriteFile(dir.File("T.DBT"), m.bytes);
  WriteMemoTable(dir.File("T.DBF"), 0x83, 'M', m.blocks);
  WriteMemoTable(dir.File("NONE.DBF"), 0x83, 'M', m.blocks);
  for (const char* table : {"T.DBF", "NONE.DBF"}) {
    SCOPED_TRACE(table);
    Opened o;
    o.t = DBfamOpen(dir.File(table).c_str(), &o.fail, &o.why, DBfamMemoUse::kLeave);
    ASSERT_NE(o.t, nullptr) << o.why;
    EXPECT_EQ(o.t->memoState, DBfamMemoState::kLeft);
    EXPECT_EQ(o.t->memoFd, -1);
    EXPECT_EQ(o.t->memoPath, "");
    DBfamMemoValue v;
    EXPECT_EQ(MemoOf(o.t, 1, &v), DBfamMemoResult::kMissing);
  }
  // Without memo fields there is nothing to look for either way.
  FamSpec s;
  s.version = 0x83;
  s.fields = {{"ID", 'C', 2}};
  WriteFile(dir.File("PLAIN.DBF"), BuildFam(s));
  Opened p;
  p.t = DBfamOpen(dir.File("PLAIN.DBF").c_str(), &p.fail, &p.why);
  ASSERT_NE(p.t, nullptr) << p.why;
  EXPECT_EQ(p.t->memoState, DBfamMemoState::kNotNeeded);
}

// Each damage is one memo's: the memos around it still read.
TEST(FamilyMemo, DamagedMemosGiveNoValueAndAReason) {
  static const struct {
    const char* name;
    std::uint8_t version;
    int form;  // 3, 4 (.DBT), 0 (.FPT)
    std::uint16_t blockSize;
    int damage;  // what is done to the second memo (see below)
    const char* why;
  } cases[] = {
      {"dBase IV 64: block in the header", 0x8B, 4, 64, 0, "in the memo file's header"},
      {"FoxPro 32: block in the header", 0xF5, 0, 32, 0, "in the memo file's header"},
      {"dBase III+: block past the file", 0x83, 3, 512, 1, "past the end of the memo file"},
      {"dBase IV: block past the file", 0x8B, 4, 512, 1, "past the end of the memo file"},
      {"FoxPro: block past the file", 0xF5, 0, 64, 1, "past the end of the memo file"},
      {"dBase IV: length past the file", 0x8B, 4, 64, 2, "length reaches past the end"},
      {"FoxPro: length past the file", 0xF5, 0, 64, 2, "length reaches past the end"},
      {"VFP: length past the file", 0x30, 0, 64, 2, "length reaches past the end"},
      {"dBase III+: no end mark before the end", 0x83, 3, 512, 3, "runs past the end"},
      {"dBase IV: block head cut by the end", 0x8B, 4, 64, 4, "block head reaches past"},
      {"dBase IV: not a memo's block", 0x8B, 4, 64, 5, "does not start a memo"},
      {"FoxPro: no memo type", 0xF5, 0, 64, 5, "holds no memo type"},
  };
  TestDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> texts = {"one", "two", "three"};
    MemoFile m = c.form == 3 ? BuildDbt3(texts)
                 : c.form == 4 ? BuildDbt4(c.blockSize, texts)
                               : BuildFpt(c.blockSize, {{1, texts[0]}, {1, texts[1]}, {1, texts[2]}});
    std::vector<std::uint32_t> refs = m.blocks;
    std::size_t second = std::size_t{m.blocks[1]} * c.blockSize;
    switch (c.damage) {
      case 0: refs[1] = 1; break;
      case 1: refs[1] = static_cast<std::uint32_t>(m.bytes.size() / c.blockSize + 3); break;
      case 2: {
        // The last memo's length made longer than what the file holds.
        refs[1] = m.blocks[2];
        std::size_t at = std::size_t{m.blocks[2]} * c.blockSize + 4;
        std::uint32_t len = static_cast<std::uint32_t>(m.bytes.size());
        for (int i = 0; i < 4; ++i) {
          int shift = c.form == 4 ? 8 * i : 8 * (3 - i);
          m.bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((len >> shift) & 0xFF);
        }
        break;
      }
      case 3: m.bytes.resize(std::size_t{m.blocks[2]} * c.blockSize + 3); refs[1] = m.blocks[2]; break;
      case 4: m.bytes.resize(std::size_t{m.blocks[2]} * c.blockSize + 5); refs[1] = m.blocks[2]; break;
      case 5: m.bytes[second] = 'X'; break;
    }
    WriteFile(dir.File("D.FPT"), m.bytes);
    WriteFile(dir.File("D.DBT"), m.bytes);
    WriteMemoTable(dir.File("D.DBF"), c.version, 'M', refs);
    Opened o;
    o.t = DBfamOpen(dir.File("D.DBF").c_str(), &o.fail, &o.why);
    ASSERT_NE(o.t, nullptr) << o.why;
    DBfamMemoValue v;
    ASSERT_EQ(MemoOf(o.t, 1, &v), DBfamMemoResult::kOk) << v.why;
    EXPECT_EQ(Str(v), "one");
    EXPECT_EQ(MemoOf(o.t, 2, &v), DBfamMemoResult::kDamaged);
    EXPECT_NE(std::string(v.why).find(c.why), std::string::npos) << v.why;
    EXPECT_EQ(v.size, 0u);
  }
}

}  // namespace
