// The table half of dblib: opening, reading records, replacing values.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "dblib/dblib.h"
#include "tests/support/dbfwriter.h"
#include "tests/support/testdir.h"

namespace {

DbfSpec People(int n) {
  DbfSpec s;
  s.fields = {{"NAME", 'C', 8, 0}, {"CITY", 'C', 6, 0}, {"AGE", 'N', 3, 0}};
  for (int i = 1; i <= n; ++i) {
    s.records.push_back({{"P" + std::to_string(i), "C" + std::to_string(i % 7), std::to_string(i % 100)}});
  }
  return s;
}

DBdbf_Field* Field(DBdbf_Header* h, int n) {  // 0 is the deletion flag
  DBdbf_Field* f = h->Fields;
  while (n-- > 0 && f != nullptr) f = f->Next;
  return f;
}

std::string Value(DBdbf_Header* h, int n) { return Field(h, n)->Data; }

bool AllBlank(DBdbf_Header* h) {
  for (DBdbf_Field* f = h->Fields; f != nullptr; f = f->Next) {
    if (std::string(f->Data) != std::string(f->Size, ' ')) return false;
  }
  return true;
}

TEST(OpenDB, ReadsHeaderFieldsAndFirstRecord) {
  TestDir dir;
  DbfSpec s = People(3);
  s.fields[2].dp = 1;
  WriteFile("PEOPLE.DBF", BuildDbf(s));
  DBdbf_Header* h = OpenDB("PEOPLE");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(DBerror, 0);
  EXPECT_EQ(h->pad01, 0x03);
  EXPECT_EQ(h->Year, 0x5c);
  EXPECT_EQ(h->RecordCnt, 3u);
  EXPECT_EQ(h->StartOffset, 32 + 3 * 32 + 1);
  EXPECT_EQ(h->RecordLength, 1 + 8 + 6 + 3);
  EXPECT_EQ(h->ActiveIndex, 0);
  for (DBndx_Header* slot : h->idx) EXPECT_EQ(slot, nullptr);

  DBdbf_Field* del = h->Fields;
  EXPECT_STREQ(del->Name, "*Del*");
  EXPECT_EQ(del->Type, 'C');
  EXPECT_EQ(del->Size, 1);
  EXPECT_STREQ(Field(h, 3)->Name, "AGE");
  EXPECT_EQ(Field(h, 3)->Type, 'N');
  EXPECT_EQ(Field(h, 3)->Size, 3);
  EXPECT_EQ(Field(h, 3)->DP, 1);
  EXPECT_EQ(Field(h, 4), nullptr);

  EXPECT_EQ(h->RecNo, 1u);
  EXPECT_EQ(Value(h, 0), " ");
  EXPECT_EQ(Value(h, 1), "P1      ");
  EXPECT_EQ(Value(h, 3), "  1");
  CloseDB(h);
  EXPECT_EQ(DBerror, 0);
}

TEST(OpenDB, FailuresAndTheirCodes) {
  TestDir dir;
  DbfSpec empty = People(0);
  std::string noTrailing = BuildDbf(empty);  // terminator then only the EOF marker
  std::string good = BuildDbf(People(2));
  static const struct {
    const char* what;
    std::string bytes;
    int code;
  } cases[] = {
      {"header shorter than 32 bytes", good.substr(0, 31), 3},
      {"descriptor cut short", good.substr(0, 32 + 20), 4},
      {"no records and no trailing bytes", noTrailing, 4},
      {"terminator piece cut short", good.substr(0, 32 + 3 * 32 + 31), 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("BAD.DBF", c.bytes);
    DBerror = 0;
    EXPECT_EQ(OpenDB("BAD.DBF"), nullptr);
    EXPECT_EQ(DBerror, c.code);
  }
  EXPECT_EQ(OpenDB("MISSING"), nullptr);
  EXPECT_EQ(DBerror, 1);
}

TEST(OpenDB, EmptyTablesAndNoFields) {
  TestDir dir;
  DbfSpec zero = People(0);
  zero.eofMarker = false;
  std::string bytes = BuildDbf(zero) + std::string(40, '\x1a');
  WriteFile("ZERO.DBF", bytes);
  DBdbf_Header* h = OpenDB("ZERO.DBF");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->RecNo, 0xFFFFFFFFu);
  EXPECT_TRUE(AllBlank(h));
  CloseDB(h);

  DbfSpec none;
  none.records = {{{}}, {{}}};
  none.eofMarker = false;
  WriteFile("NONE.DBF", BuildDbf(none) + std::string(31, ' '));
  h = OpenDB("NONE.DBF");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->Fields->Next, nullptr);
  EXPECT_EQ(h->RecordCnt, 2u);
  CloseDB(h);
}

TEST(OpenDB, NameRules) {
  TestDir dir;
  WriteFile("CUSTOMER.DBF", BuildDbf(People(2)));
  WriteFile("DATA.OLD", BuildDbf(People(3)));
  mkdir("sub.d", 0777);
  WriteFile("sub.d/PLAIN", BuildDbf(People(4)));
  WriteFile("sub.d/PLAIN.DBF", BuildDbf(People(5)));
  static const struct {
    const char* name;
    std::uint32_t records;
  } cases[] = {
      {"CUSTOMER", 2}, {"customer", 2}, {"CUSTOMER.DBF", 2}, {"DATA.OLD", 3},
      {"sub.d/PLAIN", 4},    // the '.' of the directory counts: nothing appended
      {"SUB.D\\plain", 4},   // DOS spelling of the same name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DBdbf_Header* h = OpenDB(c.name);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->RecordCnt, c.records);
    CloseDB(h);
  }
}

TEST(ReadDB, OutOfRangeBlanksTheBuffers) {
  TestDir dir;
  WriteFile("P.DBF", BuildDbf(People(3)));
  DBdbf_Header* h = OpenDB("P");
  ASSERT_NE(h, nullptr);
  for (std::uint32_t n : {0u, 4u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(n);
    ASSERT_EQ(ReadDB(h, 2), 1);
    EXPECT_EQ(ReadDB(h, n), 0);
    EXPECT_EQ(DBerror, 10);
    EXPECT_EQ(h->RecNo, 0xFFFFFFFFu);
    EXPECT_TRUE(AllBlank(h));
  }
  CloseDB(h);
}

// A record that the file does not wholly hold is refused, not served with
// the previous record's values.
TEST(ReadDB, RecordsMissingFromTheFileFail) {
  TestDir dir;
  DbfSpec s = People(3);
  s.recordCount = 5;
  s.eofMarker = false;
  std::string bytes = BuildDbf(s);
  WriteFile("LONG.DBF", bytes + std::string(5, 'x'));  // part of record 4
  DBdbf_Header* h = OpenDB("LONG");
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(ReadDB(h, 3), 1);
  EXPECT_EQ(Value(h, 1), "P3      ");
  for (std::uint32_t n : {4u, 5u}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ReadDB(h, n), 0);
    EXPECT_EQ(DBerror, 10);
    EXPECT_EQ(h->RecNo, 0xFFFFFFFFu);
    EXPECT_TRUE(AllBlank(h));
  }
  EXPECT_EQ(ReadDB(h, 1), 1);
  EXPECT_EQ(Value(h, 1), "P1      ");
  CloseDB(h);
}

// Record starts follow StartOffset and RecordLength; the bytes inside a
// record follow the field widths.
TEST(ReadDB, HonoursStartOffsetAndRecordLength) {
  TestDir dir;
  DbfSpec s;
  s.fields = {{"A", 'C', 2, 0}, {"B", 'C', 3, 0}};
  s.startOffset = 32 + 2 * 32 + 1 + 4;  // four filler bytes before record 1
  s.recordLength = 8;                   // two filler bytes after each record
  s.recordCount = 2;
  s.eofMarker = false;
  std::string bytes = BuildDbf(s) + "...." + " abXYZ##" + "*cdUVW##" + std::string(20, '#');
  WriteFile("GAPS.DBF", bytes);
  DBdbf_Header* h = OpenDB("GAPS");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Value(h, 1), "ab");
  EXPECT_EQ(Value(h, 2), "XYZ");
  ASSERT_EQ(ReadDB(h, 2), 1);
  EXPECT_EQ(Value(h, 0), "*");
  EXPECT_EQ(Value(h, 1), "cd");
  EXPECT_EQ(Value(h, 2), "UVW");
  CloseDB(h);
}

// Reads in any order give each record's own bytes, across windows of the
// file and for records wider than a window.
TEST(ReadDB, AnyOrderAcrossTheFile) {
  TestDir dir;
  DbfSpec s = People(6000);  // about 110 KB of records
  s.fields[0].size = 30;
  WriteFile("MANY.DBF", BuildDbf(s));
  DBdbf_Header* h = OpenDB("MANY");
  ASSERT_NE(h, nullptr);
  for (std::uint32_t n : {1u, 6000u, 2u, 5999u, 3000u, 1u, 4500u, 4501u, 17u}) {
    SCOPED_TRACE(n);
    ASSERT_EQ(ReadDB(h, n), 1);
    EXPECT_EQ(Value(h, 1), DbfCell(s.fields[0], "P" + std::to_string(n)));
    EXPECT_EQ(Value(h, 3), DbfCell(s.fields[2], std::to_string(n % 100)));
  }
  CloseDB(h);

  // Wider than any window: 600 fields of 255 bytes.
  DbfSpec wide;
  DbfRecord rec;
  for (int i = 0; i < 600; ++i) {
    wide.fields.push_back({"F" + std::to_string(i), 'C', 255, 0});
    rec.values.push_back(std::to_string(i));
  }
  wide.records = {rec};
  WriteFile("WIDE.DBF", BuildDbf(wide));
  h = OpenDB("WIDE");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->RecNo, 1u);
  EXPECT_EQ(Value(h, 1), DbfCell(wide.fields[0], "0"));
  EXPECT_EQ(Value(h, 600), DbfCell(wide.fields[599], "599"));
  EXPECT_EQ(ReadDB(h, 2), 0);
  ASSERT_EQ(ReadDB(h, 1), 1);
  EXPECT_EQ(Value(h, 300), DbfCell(wide.fields[299], "299"));
  CloseDB(h);
}

TEST(ReplaceDB, MarkingDeletedChangesOneByte) {
  TestDir dir;
  std::string before = BuildDbf(People(3));
  WriteFile("P.DBF", before);
  DBdbf_Header* h = OpenDB("P");
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(ReadDB(h, 2), 1);
  ASSERT_EQ(ReplaceDBfld(h, "*Del*", "*"), 1);
  EXPECT_EQ(h->Fields->Changed, 1);
  ASSERT_EQ(ReplaceDB(h), 1);
  EXPECT_EQ(h->Fields->Changed, 0);
  // The table still reads back its own new byte.
  ASSERT_EQ(ReadDB(h, 2), 1);
  EXPECT_EQ(Value(h, 0), "*");
  CloseDB(h);

  std::string after = ReadFile("P.DBF");
  ASSERT_EQ(after.size(), before.size());
  std::size_t record2 = 32 + 3 * 32 + 1 + 18;
  int differing = 0;
  for (std::size_t i = 0; i < after.size(); ++i) differing += after[i] != before[i];
  EXPECT_EQ(differing, 1);
  EXPECT_EQ(after[record2], '*');
}

TEST(ReplaceDB, FieldNamesRecordsAndUnwrittenChanges) {
  TestDir dir;
  WriteFile("P.DBF", BuildDbf(People(3)));
  DBdbf_Header* h = OpenDB("P");
  ASSERT_NE(h, nullptr);

  EXPECT_EQ(ReplaceDBfld(h, "NOPE", "xxxxxxxx"), 0);
  EXPECT_EQ(DBerror, 14);
  EXPECT_EQ(ReplaceDBfld(h, "city", "Paris "), 1);
  EXPECT_EQ(Value(h, 2), "Paris ");
  // Reading another record drops the unwritten replacement.
  ASSERT_EQ(ReadDB(h, 1), 1);
  EXPECT_EQ(Field(h, 2)->Changed, 0);
  EXPECT_EQ(Value(h, 2), "C1    ");

  ASSERT_EQ(ReplaceDBfld(h, "CITY", "Rome  "), 1);
  ASSERT_EQ(ReplaceDB(h), 1);
  ASSERT_EQ(ReadDB(h, 1), 1);
  EXPECT_EQ(Value(h, 2), "Rome  ");
  EXPECT_EQ(Value(h, 1), "P1      ");

  EXPECT_EQ(ReadDB(h, 9), 0);
  EXPECT_EQ(ReplaceDB(h), 0);
  EXPECT_EQ(DBerror, 10);
  CloseDB(h);

  // The header is never written.
  std::string bytes = ReadFile("P.DBF");
  EXPECT_EQ(bytes.substr(0, 32), BuildDbf(People(3)).substr(0, 32));
}

}  // namespace
