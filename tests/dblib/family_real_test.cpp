// The dBase-family reader on tables that other programs wrote (see
// realfiles/README.md for where each comes from); the expected values are
// what the files' bytes say.
#include <gtest/gtest.h>

#include <string>

#include "dblib/family.h"

namespace {

// Opens tables from REALFILES_DIR and compares header facts, field layout and decoded values with
// fixed expectations. The constructor does the open, so a test has to look at t before using it;
// when t is null, fail and why hold the reason. Records are numbered from 1: DBfamRecord hands
// back a record's bytes, and DBfamDecode picks one field's value out of them.
struct Opened {
  DBfamTable* t = nullptr;
  DBfamOpenFail fail = DBfamOpenFail::kNone;
  std::string why;
  explicit Opened(const char* name) {
    std::string path = std::string(REALFILES_DIR) + "/" + name;
    t = DBfamOpen(path.c_str(), &fail, &why);
  }
  ~Opened() { DBfamClose(t); }
};

std::string Str(const DBfamValue& v) { return std::string(reinterpret_cast<const char*>(v.data), v.size); }

TEST(FamilyRealFiles, ShapefileWritersTable) {
  Opened o("co45_d90.dbf");
  ASSERT_NE(o.t, nullptr) << o.why;
  EXPECT_STREQ(o.t->info.versionName, "dBase III+");
  EXPECT_EQ(o.t->info.languageDriver, 0x1B);
  EXPECT_EQ(o.t->info.recordCount, 46u);
  ASSERT_EQ(o.t->fields.size(), 7u);
  EXPECT_STREQ(o.t->fields[6].name, "NAME");
  // Offsets count from the deletion mark at byte 0, so the first field starts at 1 and the six
  // fields before NAME take 51 bytes.
  EXPECT_EQ(o.t->fields[6].offset, 52u);
  const unsigned char* first = DBfamRecord(o.t, 1);
  ASSERT_NE(first, nullptr);
  DBfamValue area = DBfamDecode(o.t, o.t->fields[0], first);
  EXPECT_EQ(area.kind, DBfamKind::kDigits);
  // Digits come back as the stored text, not as a converted number, so the exact spelling is
  // compared.
  EXPECT_EQ(Str(area), "2.035947E-01");
  EXPECT_EQ(Str(DBfamDecode(o.t, o.t->fields[6], first)), "Greenville");
  const unsigned char* last = DBfamRecord(o.t, 46);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(Str(DBfamDecode(o.t, o.t->fields[5], last)), "013");
  EXPECT_EQ(Str(DBfamDecode(o.t, o.t->fields[6], last)), "Beaufort");
}

TEST(FamilyRealFiles, SmallTableWithDates) {
  Opened o("people.dbf");
  ASSERT_NE(o.t, nullptr) << o.why;
  ASSERT_EQ(o.t->info.recordCount, 5u);
  const unsigned char* rec = DBfamRecord(o.t, 2);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(Str(DBfamDecode(o.t, o.t->fields[0], rec)), "Mary");
  DBfamValue born = DBfamDecode(o.t, o.t->fields[1], rec);
  ASSERT_EQ(born.kind, DBfamKind::kDate);
  EXPECT_EQ(born.year * 10000 + born.month * 100 + born.day, 20160520);
  EXPECT_EQ(Str(DBfamDecode(o.t, o.t->fields[2], rec)), "0922345678");
}

TEST(FamilyRealFiles, NotATableOfTheFamily) {
  Opened o("empty.dbf");
  EXPECT_EQ(o.t, nullptr);
  // An unknown version byte is kRefused, which is kept apart from kDamaged.
  EXPECT_EQ(o.fail, DBfamOpenFail::kRefused);
  EXPECT_EQ(o.why, "version byte 0x0D is not one of the dBase family");
}

}  // namespace
