// Table and field information through the public calls: type texts and
// the buffer-size rule, type codes and widths, names, counts, existence
// answered from the cache, record numbers, and the maximum table size.
#include "engine/tablecalls/tblinfo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/tables/handles.h"
#include "engine/catalogue/rdquery.h"
#include "engine/core/errors.h"
#include "engine/storage/rd.h"
#include "tests/engine/core/enginetest.h"
#include "tests/support/dbfwriter.h"
#include "tests/support/pxwriter.h"

namespace {

PxTableSpec EveryType() {
  PxTableSpec t;
  t.fields = {PxAlphaField("Name", 25), PxDateField("Born"),       PxShortField("Kids"),
              PxLongField("Id"),        PxCurrencyField("Salary"), PxNumberField("Score"),
              PxField{7, 4, "Pic"},     PxField{8, 2, "Odd"},      PxField{9, 1, "Flag"},
              PxField{12, 3, "Later"},  PxAlphaField("Memo", 255)};
  t.records = {{{PxAlpha("Smith")}}, {{PxAlpha("Jones")}}};
  t.tableName = "CUST.DB";
  return t;
}

class TableInfoTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    WritePxTable("CUST.DB", EveryType());
    th = Open("CUST");
    ASSERT_EQ(th, 1);
  }
  TABLEHANDLE th = 0;
};

TEST_F(TableInfoTest, TypeTexts) {
  static const struct {
    FIELDHANDLE field;
    PXINT16 size;
    PXCODE code;
    const char* text;
  } cases[] = {
      {1, 8, 0, "A25"},
      {1, 4, 0, "A25"},
      {1, 3, PXERR_BUFTOOSMALL, ""},
      {11, 5, 0, "A255"},
      {11, 4, PXERR_BUFTOOSMALL, ""},
      {2, 8, 0, "D"},
      {3, 8, 0, "S"},
      {4, 8, 0, "N"},
      {5, 8, 0, "$"},
      {6, 8, 0, "N"},
      {7, 8, 0, ""},
      {8, 8, 0, ""},
      {9, 8, 0, "L"},
      {10, 8, 0, ""},
      {2, 1, PXERR_BUFTOOSMALL, ""},
      {7, 1, 0, ""},
      {2, 0, PXERR_BUFTOOSMALL, "stale"},
      {1, -1, PXERR_BUFTOOSMALL, "stale"},
      {0, 8, PXERR_INVALIDFIELDHANDLE, ""},
      {12, 8, PXERR_INVALIDFIELDHANDLE, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.field) + " in " + std::to_string(c.size));
    char buf[16] = "stale";
    EXPECT_EQ(PXFLDTYPE(th, c.field, c.size, buf), c.code);
    EXPECT_STREQ(buf, c.text);
  }
}

// The alpha texts are written digit by digit; every width the format holds
// gives what printing the width would.
TEST(FieldTypeText, AlphaWidthsAsPrinted) {
  for (unsigned width = 0; width <= 255; ++width) {
    SCOPED_TRACE(width);
    char text[8] = "stale!!";
    std::size_t length = FIELDTYPETEXT(static_cast<std::uint16_t>(width << 8 | 1u), text);
    EXPECT_EQ(std::string(text), "A" + std::to_string(width));
    EXPECT_EQ(length, std::strlen(text));
  }
}

// The entries made at load against the same questions asked of the header
// itself, field by field: offset, type, width, family and type text.
TEST_F(TableInfoTest, FieldEntriesMadeAtLoadAgreeWithTheHeader) {
  ASSERT_EQ(ISVALIDHANDLE(th), 1);
  const RD* rd = CURRRD;
  ASSERT_NE(rd->fields, nullptr);
  RD bare = *rd;
  bare.fields = nullptr;  // answered from the image alone
  for (std::uint16_t n = 1; n <= numFields(rd); ++n) {
    SCOPED_TRACE(n);
    FIELDDESC spare{};
    const FIELDDESC* general = FIELDENTRY(&bare, n, &spare);
    const FIELDDESC& loaded = rd->fields[n - 1];
    ASSERT_EQ(general, &spare);
    std::uint16_t word = FIELDTYPE(rd, n);
    char text[8] = "";
    std::size_t length = FIELDTYPETEXT(word, text);
    EXPECT_EQ(loaded.offset, FLDOFFSET(RDFIELDDESCS(rd), static_cast<std::uint16_t>(n - 1)));
    EXPECT_EQ(loaded.type, GENTYPE(word));
    EXPECT_EQ(loaded.width, PREC(word));
    EXPECT_EQ(loaded.family, FAMILY(GENTYPE(word)));
    EXPECT_EQ(loaded.textLength, length);
    EXPECT_STREQ(loaded.text, text);
    EXPECT_EQ(std::memcmp(&loaded, general, sizeof loaded), 0);
  }
  EXPECT_EQ(rd->fields[numFields(rd)].offset, recordSize(rd));
}

// The type text goes into the caller's buffer as exactly its bytes and the
// NUL, at every buffer size: nothing behind the NUL is written.
TEST_F(TableInfoTest, TypeTextsWriteNothingBehindTheirNul) {
  for (FIELDHANDLE fh = 1; fh <= 11; ++fh) {
    ASSERT_EQ(ISVALIDHANDLE(th), 1);
    char want[8] = "";
    std::size_t length = FIELDTYPETEXT(FIELDTYPE(CURRRD, fh), want);
    for (PXINT16 size = 1; size <= 8; ++size) {
      SCOPED_TRACE(std::to_string(fh) + " in " + std::to_string(size));
      std::string buf(12, '#');
      PXCODE code = PXFLDTYPE(th, fh, size, buf.data());
      if (length < static_cast<std::size_t>(size)) {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(buf, std::string(want) + '\0' + std::string(12 - length - 1, '#'));
      } else {
        EXPECT_EQ(code, PXERR_BUFTOOSMALL);
        EXPECT_EQ(buf, '\0' + std::string(11, '#'));
      }
    }
  }
}

// The stored type code and width of each field, where the type texts of
// a long and a number are both "N"; bad handles and missing outputs give
// zeros and their codes.
TEST_F(TableInfoTest, TypeCodesAndWidths) {
  static const struct {
    TABLEHANDLE table;  // 0: the open table
    FIELDHANDLE field;
    PXCODE code;
    PXINT16 type, width;
  } cases[] = {
      {0, 1, 0, 1, 25},  {0, 2, 0, 2, 4},  {0, 3, 0, 3, 2},  {0, 4, 0, 4, 4},   {0, 5, 0, 5, 8},
      {0, 6, 0, 6, 8},   {0, 7, 0, 7, 4},  {0, 8, 0, 8, 2},  {0, 9, 0, 9, 1},   {0, 10, 0, 12, 3},
      {0, 11, 0, 1, 255},
      {0, 0, PXERR_INVALIDFIELDHANDLE, 0, 0},
      {0, 12, PXERR_INVALIDFIELDHANDLE, 0, 0},
      {2, 1, PXERR_INVALIDTABLEHANDLE, 0, 0},
      {0x0100, 1, PXERR_INVALIDTABLEHANDLE, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.table) + " field " + std::to_string(c.field));
    PXINT16 type = 99, width = 99;
    EXPECT_EQ(PXFLDCODE(c.table == 0 ? th : c.table, c.field, &type, &width), c.code);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(width, c.width);
  }
  PXINT16 type = 99, width = 99;
  EXPECT_EQ(PXFLDCODE(th, 4, nullptr, &width), PXERR_INVALIDARG);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(PXFLDCODE(th, 4, &type, nullptr), PXERR_INVALIDARG);
  EXPECT_EQ(type, 0);
  INTERR(236);
  type = width = 99;
  EXPECT_EQ(PXFLDCODE(th, 4, &type, &width), PXERR_PREVIOUSFATAL);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(width, 0);
}

TEST_F(TableInfoTest, FieldNamesAndHandles) {
  char buf[16] = "stale";
  EXPECT_EQ(PXFLDNAME(th, 5, sizeof buf, buf), 0);
  EXPECT_STREQ(buf, "Salary");
  for (FIELDHANDLE bad : {0, 12}) {
    std::strcpy(buf, "stale");
    EXPECT_EQ(PXFLDNAME(th, bad, sizeof buf, buf), PXERR_INVALIDFIELDHANDLE);
    EXPECT_STREQ(buf, "");
  }
  std::strcpy(buf, "stale");
  EXPECT_EQ(PXFLDNAME(th, 5, 6, buf), PXERR_BUFTOOSMALL);
  EXPECT_STREQ(buf, "");
  FIELDHANDLE fh = 9;
  EXPECT_EQ(PXFLDHANDLE(th, "sALARY", &fh), 0);
  EXPECT_EQ(fh, 5);
  EXPECT_EQ(PXFLDHANDLE(th, "Wage", &fh), PXERR_INVALIDFIELDNAME);
  EXPECT_EQ(fh, 0);
}

TEST_F(TableInfoTest, CountsAndTheHandleTest) {
  RECORDNUMBER n = 5;
  PXINT16 fields = 5, keys = 5;
  EXPECT_EQ(PXTBLNRECS(th, &n), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(PXRECNFLDS(th, &fields), 0);
  EXPECT_EQ(fields, 11);
  EXPECT_EQ(PXKEYNFLDS(th, &keys), 0);
  EXPECT_EQ(keys, 0);
  for (TABLEHANDLE bad : {0, 2, 6, 0x0100}) {
    SCOPED_TRACE(bad);
    n = 5;
    fields = 5;
    EXPECT_EQ(PXTBLNRECS(static_cast<TABLEHANDLE>(bad), &n), PXERR_INVALIDTABLEHANDLE);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(PXRECNFLDS(static_cast<TABLEHANDLE>(bad), &fields), PXERR_INVALIDTABLEHANDLE);
    EXPECT_EQ(fields, 0);
  }
  EXPECT_EQ(PXTBLNRECS(th, nullptr), PXERR_INVALIDARG);
}

TEST_F(TableInfoTest, TableNameWithoutItsExtension) {
  std::filesystem::create_directory("DATA");
  WritePxTable("DATA/CUST.DB", EveryType());
  char name[] = "DATA\\CUST";
  TABLEHANDLE inData = 0;
  ASSERT_EQ(PXTBLOPEN(name, &inData, 0, 0), 0);
  // The working directory in DOS form: no leading slash, backslashes.
  std::string cwd = std::filesystem::current_path().string().substr(1);
  for (char& ch : cwd)
    if (ch == '/') ch = '\\';
  std::string want = "c:\\" + cwd + "\\DATA\\CUST";
  std::string buf(200, 'x');
  ASSERT_EQ(PXTBLNAME(inData, 200, buf.data()), 0);
  EXPECT_EQ(std::string(buf.c_str()), want);
  // Room for that text and its NUL is not enough: the test counts ".DB".
  auto exact = static_cast<PXINT16>(want.size() + 1);
  EXPECT_EQ(PXTBLNAME(inData, exact, buf.data()), PXERR_BUFTOOSMALL);
  EXPECT_STREQ(buf.c_str(), "");
  EXPECT_EQ(PXTBLNAME(inData, static_cast<PXINT16>(exact + 3), buf.data()), 0);
  EXPECT_EQ(std::string(buf.c_str()), want);
}

TEST_F(TableInfoTest, ExistenceAnsweredFromTheCacheAndWithoutErrors) {
  PxTableSpec broken = EveryType();
  broken.fix.recordSize = 1;
  WritePxTable("BROKEN.DB", broken);
  WritePxTable("OTHER.DB", EveryType());
  static const struct {
    const char* name;
    PXCODE code;
    PXINT16 exists;
  } cases[] = {
      {"CUST", 0, 1},       {"CUST.DB", 0, 1},   {"cust.db", 0, 1},
      {"OTHER", 0, 1},      {"BROKEN", 0, 0},    {"MISSING", 0, 0},
      {"CUST.TXT", PXERR_INVALIDTABLENAME, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PXINT16 exists = 7;
    EXPECT_EQ(PXTBLEXIST(c.name, &exists), c.code);
    EXPECT_EQ(exists, c.exists);
  }
  // OTHER was loaded to answer and forgotten again; CUST stays cached
  // after its last close, so its file is not needed for the answer.
  ASSERT_EQ(PXTBLCLOSE(th), 0);
  ASSERT_EQ(unlink("CUST.DB"), 0);
  ASSERT_EQ(unlink("OTHER.DB"), 0);
  PXINT16 exists = 7;
  EXPECT_EQ(PXTBLEXIST("CUST", &exists), 0);
  EXPECT_EQ(exists, 1);
  EXPECT_EQ(PXTBLEXIST("OTHER", &exists), 0);
  EXPECT_EQ(exists, 0);
}

// An existence query loads a table it does not hold only to answer, and
// forgets it again without a write, also when the header records changes
// not yet saved (a save would bump the change count, which would make the
// table's secondary indexes stale): the table and its primary index stay
// as they were, byte for byte, and the shut-down writes nothing of them.
TEST_F(TableInfoTest, ExistenceNeverWrites) {
  PxTableSpec t;
  t.fields = {PxLongField("Id"), PxAlphaField("Name", 8)};
  t.keyFields = 1;
  for (int i = 1; i <= 5; ++i) t.records.push_back({{PxLong(i), PxAlpha("N" + std::to_string(i))}});
  t.tableName = "KEYED.DB";
  t.fix.dataChanged = 1;
  t.fix.headerChanged = 1;
  PxIndexSpec index;
  index.indexName = "KEYED.PX";
  index.fix.headerChanged = 1;
  WritePxTable("KEYED.DB", t);
  WritePxIndex("KEYED.PX", t, index);
  const std::string db = ReadFile("KEYED.DB"), px = ReadFile("KEYED.PX");
  ASSERT_TRUE(PxHeaderAsksForAWrite(db));
  PXINT16 exists = 0;
  EXPECT_EQ(PXTBLEXIST("KEYED", &exists), 0);
  EXPECT_EQ(exists, 1);
  EXPECT_TRUE(ReadFile("KEYED.DB") == db);
  EXPECT_TRUE(ReadFile("KEYED.PX") == px);
  ASSERT_EQ(PXTBLCLOSE(th), 0);
  ASSERT_EQ(PXEXIT(), 0);
  EXPECT_TRUE(ReadFile("KEYED.DB") == db);
  EXPECT_TRUE(ReadFile("KEYED.PX") == px);
}

TEST_F(TableInfoTest, RecordNumberOfTheCursor) {
  RECORDNUMBER n = 0;
  EXPECT_EQ(PXRECNUM(th, &n), 0);
  EXPECT_EQ(n, 1);
  ASSERT_EQ(PXRECNEXT(th), 0);
  EXPECT_EQ(PXRECNUM(th, &n), 0);
  EXPECT_EQ(n, 2);
  PxTableSpec empty = EveryType();
  empty.records.clear();
  empty.recordsPerBlock = std::vector<int>{0};
  WritePxTable("EMPTY.DB", empty);
  TABLEHANDLE e = Open("EMPTY");
  n = 9;
  EXPECT_EQ(PXRECNUM(e, &n), PXERR_TABLEEMPTY);
  EXPECT_EQ(n, 0);
}

TEST_F(TableInfoTest, MaximumTableSize) {
  static const struct {
    PXINT16 megabytes;
    PXCODE code;
    std::uint16_t slots;
  } cases[] = {{64, 0, 1}, {256, 0, 4}, {100, PXERR_OUTOFRANGE, 4}, {128, 0, 2}, {0, PXERR_OUTOFRANGE, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.megabytes);
    EXPECT_EQ(PXTBLMAXSIZE(c.megabytes), c.code);
    EXPECT_EQ(MINSLOTS, c.slots);
  }
}

TEST_F(TableInfoTest, NothingAnswersOnAHaltedEngine) {
  INTERR(236);
  char buf[8] = "stale";
  EXPECT_EQ(PXFLDTYPE(th, 1, sizeof buf, buf), PXERR_PREVIOUSFATAL);
  EXPECT_STREQ(buf, "");
  PXINT16 exists = 7;
  EXPECT_EQ(PXTBLEXIST("CUST", &exists), PXERR_PREVIOUSFATAL);
  EXPECT_EQ(exists, 7);
}

}  // namespace
