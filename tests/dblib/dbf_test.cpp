// The table half of dblib: opening, reading records, replacing values.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

#include "dblib/dblib.h"
#include "tests/support/dbfwriter.h"
#include "tests/support/testdir.h"

namespace {

// Overwrites bytes of an existing file in place (the file may be sparse).
void PatchFile(const std::string& path, std::uint64_t at, const std::string& bytes) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(at));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(f.good()) << path;
}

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

TEST(DBerror_Text, EveryCodeHasItsText) {
  static const char* const texts[] = {
      "No Error",          "Database Open Error",  "Not Enough Memory",     "Header Read Error",
      "Structure Read Error", "No Database For Index", "Index Open Error",   "Index Header Read Error",
      "Database Not Indexed", "Record Not Found",    "Database at EOF",       "Database at BOF",
      "Too Many Indexes",  "No Next Key",          "Field Not Found",
  };
  ASSERT_EQ(std::size(texts), std::size(DBerror_Text));
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(DBerror_Text[i], texts[i]);
  }
  EXPECT_STREQ(DBerror_Text[DBerr_StructureRead], "Structure Read Error");
  EXPECT_STREQ(DBerror_Text[DBerr_NoField], "Field Not Found");
}

// Descriptors of one byte each, `n` of them, optionally without their
// terminator (the pieces then run on to the end of the file).
DbfSpec Narrow(int n) {
  DbfSpec s;
  for (int i = 0; i < n; ++i) s.fields.push_back({"F" + std::to_string(i), 'C', 1, 0});
  return s;
}

TEST(OpenDB, FailuresAndTheirCodes) {
  TestDir dir;
  std::string good = BuildDbf(People(2));
  const std::size_t headerEnd = 32 + 3 * 32 + 1;
  DbfSpec s = People(2);
  auto withLength = [&](std::uint16_t n) { s.recordLength = n; std::string b = BuildDbf(s); s.recordLength.reset(); return b; };
  auto withStart = [&](std::uint16_t n) { s.startOffset = n; std::string b = BuildDbf(s); s.startOffset.reset(); return b; };
  DbfSpec bare;
  bare.recordLength = 0;
  DbfSpec tooMany = Narrow(2047);  // the 2047th descriptor would end past byte 65535
  tooMany.startOffset = 0xFFFF;
  std::string endless = BuildDbf(Narrow(3000));
  endless.erase(32 + 3000 * 32);  // no terminator: pieces up to the end of the file
  static const struct {
    const char* what;
    std::string bytes;
    int code;
  } cases[] = {
      {"header shorter than 32 bytes", good.substr(0, 31), 3},
      {"descriptor cut short", good.substr(0, 32 + 20), 4},
      {"file ends after the descriptors", good.substr(0, 32 + 3 * 32), 4},
      {"short last piece without the terminator", good.substr(0, 32 + 2 * 32) + "AGE", 4},
      // Records that would overlap each other: shorter than flag + fields.
      {"record length 0", withLength(0), 4},
      {"record length 1", withLength(1), 4},
      {"record length one short", withLength(1 + 8 + 6 + 3 - 1), 4},
      {"no fields, record length 0", BuildDbf(bare), 4},
      // Records that would overlap the header.
      {"record 1 at offset 0", withStart(0), 4},
      {"record 1 inside the descriptors", withStart(32 + 32), 4},
      {"record 1 on the terminator", withStart(static_cast<std::uint16_t>(headerEnd - 1)), 4},
      {"descriptors past 65,535 bytes", BuildDbf(tooMany), 4},
      {"no terminator in 96,000 bytes", endless, 4},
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

// The piece holding the terminator may be cut short by the end of the
// file; headers whose parts fit together open, whatever room is left over.
TEST(OpenDB, HeadersThatFitOpen) {
  TestDir dir;
  DbfSpec empty = People(0);
  DbfSpec emptyNoMarker = People(0);
  emptyNoMarker.eofMarker = false;
  DbfSpec shortRecords;
  shortRecords.fields = {{"C", 'C', 3, 0}};
  shortRecords.records = {{{"abc"}}, {{"de"}}};
  DbfSpec padded = People(2);
  padded.recordLength = 40;
  padded.records = {{{}, false, " P1      C1      1" + std::string(22, '.')},
                    {{}, false, " P2      C2      2" + std::string(22, '.')}};
  DbfSpec gap = People(2);
  gap.startOffset = 32 + 3 * 32 + 1 + 3;
  gap.records = {{{}, false, "\x1a\x1a\x1a P1      C1      1"}, {{"P2", "C2", "2"}}};
  DbfSpec noFields;
  noFields.recordLength = 1;
  noFields.records = {{{}}, {{}, true}};
  DbfSpec widest = Narrow(2046);  // the terminator at byte 65,504, record 1 at 65,535
  widest.startOffset = 0xFFFF;
  widest.eofMarker = false;
  std::string widestBytes = BuildDbf(widest);
  widestBytes.resize(0xFFFF, ' ');
  static const struct {
    const char* what;
    std::string bytes;
    std::uint32_t records;
    const char* first;  // field 1 of record 1, or nullptr when there is none
  } cases[] = {
      {"empty table", BuildDbf(empty), 0, nullptr},
      {"empty table without the end marker", BuildDbf(emptyNoMarker), 0, nullptr},
      {"two records of C(3)", BuildDbf(shortRecords), 2, "abc"},
      {"terminator piece cut short", BuildDbf(People(2)).substr(0, 32 + 3 * 32 + 31), 2, "P1      "},
      {"padded records", BuildDbf(padded), 2, "P1      "},
      {"gap after the terminator", BuildDbf(gap), 2, "P1      "},
      {"no fields, one-byte records", BuildDbf(noFields), 2, nullptr},
      {"2046 descriptors", widestBytes, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("OK.DBF", c.bytes);
    DBdbf_Header* h = OpenDB("OK.DBF");
    ASSERT_NE(h, nullptr) << DBerror_Text[DBerror];
    EXPECT_EQ(DBerror, 0);
    EXPECT_EQ(h->RecordCnt, c.records);
    if (c.first != nullptr) {
      EXPECT_EQ(h->RecNo, 1u);
      EXPECT_EQ(Value(h, 1), c.first);
    } else if (c.records == 0) {
      EXPECT_EQ(h->RecNo, 0xFFFFFFFFu);
      EXPECT_TRUE(AllBlank(h));
    }
    CloseDB(h);
  }
}

TEST(OpenDB, TwoShortRecordsReadBack) {
  TestDir dir;
  DbfSpec s;
  s.fields = {{"C", 'C', 3, 0}};
  s.records = {{{"abc"}}, {{"de"}, true}};
  WriteFile("T.DBF", BuildDbf(s));  // the file ends 9 bytes after the terminator
  DBdbf_Header* h = OpenDB("T");
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(ReadDB(h, 2), 1);
  EXPECT_EQ(Value(h, 0), "*");
  EXPECT_EQ(Value(h, 1), "de ");
  EXPECT_EQ(ReadDB(h, 3), 0);
  CloseDB(h);
}

// A table file is a regular file the user may write. Anything else fails
// at once with 1: a FIFO would block the first read, /dev/zero would feed
// descriptors without end.
TEST(OpenDB, OnlyWritableRegularFilesOpen) {
  TestDir dir;
  ASSERT_EQ(mkfifo("FIFO.DBF", 0666), 0);
  ASSERT_EQ(symlink("/dev/zero", "ZERO.DBF"), 0);
  mkdir("DIR.DBF", 0777);
  WriteFile("RO.DBF", BuildDbf(People(1)));
  ASSERT_EQ(chmod("RO.DBF", 0444), 0);  // read-only for every user, root too
  for (const char* name : {"FIFO", "ZERO", "DIR", "RO"}) {
    SCOPED_TRACE(name);
    DBerror = 0;
    EXPECT_EQ(OpenDB(name), nullptr);
    EXPECT_EQ(DBerror, 1);
  }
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

  // The widest record a header can describe: 256 fields of 255 bytes and
  // the deletion flag, padded to 65,535 bytes.
  DbfSpec wide;
  DbfRecord rec;
  for (int i = 0; i < 256; ++i) {
    wide.fields.push_back({"F" + std::to_string(i), 'C', 255, 0});
    rec.values.push_back(std::to_string(i));
  }
  wide.recordLength = 0xFFFF;
  std::string cells = " ";
  for (int i = 0; i < 256; ++i) cells += DbfCell(wide.fields[i], rec.values[i]);
  for (int n = 1; n <= 3; ++n) wide.records.push_back({{}, false, cells + std::string(0xFFFF - cells.size(), '#')});
  WriteFile("WIDE.DBF", BuildDbf(wide));
  h = OpenDB("WIDE");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->RecNo, 1u);
  for (std::uint32_t n : {1u, 2u, 3u, 1u, 3u}) {
    SCOPED_TRACE(n);
    ASSERT_EQ(ReadDB(h, n), 1);
    EXPECT_EQ(Value(h, 1), DbfCell(wide.fields[0], "0"));
    EXPECT_EQ(Value(h, 256), DbfCell(wide.fields[255], "255"));
  }
  EXPECT_EQ(ReadDB(h, 4), 0);
  CloseDB(h);

  // A header whose field widths need more than 65,535 bytes cannot
  // describe its record length, so it is refused.
  DbfSpec tooWide;
  for (int i = 0; i < 600; ++i) tooWide.fields.push_back({"F" + std::to_string(i), 'C', 255, 0});
  WriteFile("TOOWIDE.DBF", BuildDbf(tooWide));
  EXPECT_EQ(OpenDB("TOOWIDE"), nullptr);
  EXPECT_EQ(DBerror, 4);
}

// Record positions are 64-bit: in a table larger than 4 GiB (a sparse file
// whose header counts 500 million records, a few of them written at the far
// end) each record is read from its own place, not from its position cut to
// 32 bits.
TEST(ReadDB, RecordsBeyondFourGiB) {
  TestDir dir;
  DbfSpec s;
  s.fields = {{"NAME", 'C', 9, 0}};
  s.recordCount = 500000000;
  s.eofMarker = false;
  s.records = {{{"first"}}};
  std::string head = BuildDbf(s);
  WriteFile("HUGE.DBF", head);
  const std::uint64_t start = 32 + 32 + 1, length = 10;
  auto at = [&](std::uint64_t n) { return start + (n - 1) * length; };
  for (std::uint64_t n : {429496730ull, 499999999ull, 500000000ull}) {
    PatchFile("HUGE.DBF", at(n), " " + DbfCell(s.fields[0], "R" + std::to_string(n)));
  }
  ASSERT_GT(at(500000000), std::uint64_t{1} << 32);
  DBdbf_Header* h = OpenDB("HUGE");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Value(h, 1), "first    ");
  for (std::uint32_t n : {429496730u, 499999999u, 500000000u, 1u, 500000000u}) {
    SCOPED_TRACE(n);
    ASSERT_EQ(ReadDB(h, n), 1);
    EXPECT_EQ(Value(h, 1), n == 1 ? "first    " : DbfCell(s.fields[0], "R" + std::to_string(n)));
  }
  // Written through the table at the far end, read back there.
  ASSERT_EQ(ReadDB(h, 499999999u), 1);
  ASSERT_EQ(ReplaceDBfld(h, "NAME", "changed  "), 1);
  ASSERT_EQ(ReplaceDB(h), 1);
  CloseDB(h);
  std::ifstream f("HUGE.DBF", std::ios::binary);
  std::string front(head.size(), '\0'), back(10, '\0');
  f.read(front.data(), static_cast<std::streamsize>(front.size()));
  f.seekg(static_cast<std::streamoff>(at(499999999u)));
  f.read(back.data(), 10);
  EXPECT_EQ(back, " changed  ");
  EXPECT_EQ(front, head);  // nothing written at the position cut to 32 bits
}

// No read serves bytes that have changed: a replacement through another
// table on the same file retires every window, and a read that does not
// follow the previous record goes to the file, so a change made outside
// the process is seen as well.
TEST(ReadDB, NeverServesChangedBytes) {
  TestDir dir;
  DbfSpec s = People(50);
  WriteFile("P.DBF", BuildDbf(s));
  DBdbf_Header* a = OpenDB("P");
  DBdbf_Header* b = OpenDB("p.dbf");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(ReadDB(a, 1), 1);
  ASSERT_EQ(ReadDB(a, 2), 1);  // a pass in order: the window now reaches ahead

  ASSERT_EQ(ReadDB(b, 3), 1);
  ASSERT_EQ(ReplaceDBfld(b, "NAME", "through "), 1);
  ASSERT_EQ(ReplaceDB(b), 1);
  ASSERT_EQ(ReadDB(a, 3), 1);  // in order, yet the window is retired
  EXPECT_EQ(Value(a, 1), "through ");

  const std::uint64_t start = 32 + 3 * 32 + 1, length = 18;
  PatchFile("P.DBF", start + 9 * length + 1, "outside ");  // record 10, by another writer
  ASSERT_EQ(ReadDB(a, 10), 1);  // out of order: read from the file
  EXPECT_EQ(Value(a, 1), "outside ");
  PatchFile("P.DBF", start + 9 * length + 1, "again   ");
  ASSERT_EQ(ReadDB(a, 10), 1);  // the same record once more is no step in order either
  EXPECT_EQ(Value(a, 1), "again   ");
  for (std::uint32_t n = 11; n <= 50; ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(ReadDB(a, n), 1);
    EXPECT_EQ(Value(a, 1), DbfCell(s.fields[0], "P" + std::to_string(n)));
  }
  CloseDB(b);
  CloseDB(a);
}

// The bytes ReadDBraw hands out are the record's as ReadDB would fill the
// buffers with them; the buffers and RecNo are left alone, failures are
// ReadDB's, and a change through ReplaceDB is seen by the next read.
TEST(ReadDBraw, RecordBytesWithoutTheBuffers) {
  TestDir dir;
  DbfSpec s = People(3000);
  s.recordCount = 3001;  // the last one is missing from the file
  s.eofMarker = false;
  WriteFile("P.DBF", BuildDbf(s));
  DBdbf_Header* h = OpenDB("P");
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(ReadDB(h, 7), 1);
  for (std::uint32_t n = 1; n <= 3000; ++n) {
    const char* raw = ReadDBraw(h, n);
    ASSERT_NE(raw, nullptr) << n;
    EXPECT_EQ(DBerror, 0);
    std::string expect = " ";
    for (std::size_t i = 0; i < s.fields.size(); ++i) expect += DbfCell(s.fields[i], s.records[n - 1].values[i]);
    ASSERT_EQ(std::string(raw, 18), expect) << n;
  }
  EXPECT_EQ(h->RecNo, 7u);
  EXPECT_EQ(Value(h, 1), "P7      ");
  for (std::uint32_t n : {0u, 3001u, 3002u}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ReadDBraw(h, n), nullptr);
    EXPECT_EQ(DBerror, 10);
    EXPECT_EQ(h->RecNo, 7u);
    EXPECT_EQ(Value(h, 1), "P7      ");
  }
  ASSERT_NE(ReadDBraw(h, 1), nullptr);  // the window now reaches past record 7
  ASSERT_EQ(ReplaceDBfld(h, "NAME", "changed "), 1);
  ASSERT_EQ(ReplaceDB(h), 1);  // record 7, the one in the buffers
  for (std::uint32_t n = 2; n <= 6; ++n) ASSERT_NE(ReadDBraw(h, n), nullptr);
  const char* raw = ReadDBraw(h, 7);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(std::string(raw + 1, 8), "changed ");
  CloseDB(h);
}

// A pass by runs gives every record's bytes once, in order, as
// ReadDBraw gives them: across windows, with filler after each record, a
// last record whose filler is missing from the file and one more counted
// than the file holds, and a change written in the middle of the pass.
TEST(ReadDBrun, RunsGiveWhatRecordByRecordReadsGive) {
  TestDir dir;
  DbfSpec s = People(20000);
  auto expect = [&](std::uint32_t n) {
    std::string e = " ";
    for (std::size_t i = 0; i < s.fields.size(); ++i) e += DbfCell(s.fields[i], s.records[n - 1].values[i]);
    return e;
  };
  for (std::uint32_t n = 1; n <= 20000; ++n) s.records[n - 1].raw = expect(n) + "####";
  s.recordLength = 22;  // four filler bytes after the deletion flag and the fields' 17
  s.recordCount = 20001;
  s.eofMarker = false;
  std::string bytes = BuildDbf(s);
  bytes.resize(bytes.size() - 4);  // the last record's filler is missing
  WriteFile("P.DBF", bytes);
  // An undisturbed pass takes one run a window, each going on where the
  // last one ended, after record 1 alone (OpenDB read it by itself).
  DBdbf_Header* h = OpenDB("P");
  ASSERT_NE(h, nullptr);
  std::uint32_t runs = 0;
  for (std::uint32_t n = 1, run = 0; n <= 20000; n += run, ++runs) ASSERT_NE(ReadDBrun(h, n, 99999, &run), nullptr);
  EXPECT_EQ(runs, 5u);
  CloseDB(h);
  for (std::uint32_t most : {1u, 7u, 20001u}) {
    SCOPED_TRACE(most);
    DBdbf_Header* h = OpenDB("P");
    ASSERT_NE(h, nullptr);
    std::uint32_t n = 1;
    std::uint32_t longest = 0;
    std::uint32_t changed = 0;
    while (n <= 20000) {
      if (changed == 0 && n >= 9000) {  // a change just ahead of the pass, through the buffers
        changed = n + 2;
        ASSERT_EQ(ReadDB(h, changed), 1);
        ASSERT_EQ(ReplaceDBfld(h, "NAME", "changed "), 1);
        ASSERT_EQ(ReplaceDB(h), 1);
        s.records[changed - 1].values[0] = "changed";
      }
      std::uint32_t run = 0;
      const char* raw = ReadDBrun(h, n, most, &run);
      ASSERT_NE(raw, nullptr) << n;
      EXPECT_EQ(DBerror, 0);
      ASSERT_GE(run, 1u);
      ASSERT_LE(run, most);
      ASSERT_LE(n + run, 20001u);
      longest = std::max(longest, run);
      for (std::uint32_t k = 0; k < run; ++k) ASSERT_EQ(std::string(raw + 22 * k, 18), expect(n + k)) << n + k;
      // Past the run's last fields DBrawSlack bytes can be read, also at
      // the window's end and the file's (the sanitizer build checks it).
      std::string slack(raw + 22 * (run - 1) + 18, DBrawSlack);
      EXPECT_EQ(slack.size(), DBrawSlack);
      n += run;
    }
    // A whole window: its last record needs only its fields, not its filler.
    EXPECT_EQ(longest, most == 20001 ? (128u * 1024 - 18) / 22 + 1 : most);
    std::uint32_t run = 99;
    EXPECT_EQ(ReadDBrun(h, 20001, most, &run), nullptr);
    EXPECT_EQ(run, 0u);
    EXPECT_EQ(DBerror, 10);
    EXPECT_EQ(ReadDBrun(h, 0, most, &run), nullptr);
    CloseDB(h);
    s.records[changed - 1].values[0] = "P" + std::to_string(changed);
    WriteFile("P.DBF", bytes);
  }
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
