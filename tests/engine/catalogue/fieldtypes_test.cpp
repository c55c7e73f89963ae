// Type words, families, the blank test, field offsets and the field-by-field
// comparison, over field descriptor arrays as a table header holds them.
#include "engine/catalogue/fieldtypes.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/catalogue/charorder.h"
#include "tests/support/pxwriter.h"
#include "tests/support/sortorderimage.h"

namespace {

std::vector<std::uint8_t> Descs(const std::vector<PxField>& fields) {
  std::vector<std::uint8_t> d;
  for (const PxField& f : fields) {
    d.push_back(f.type);
    d.push_back(f.width);
  }
  return d;
}

std::vector<std::uint8_t> Bytes(const PxTableSpec& t, const PxRecord& r) {
  std::string s = PxRecordBytes(t, r);
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

TEST(FieldTypes, TypeWords) {
  EXPECT_EQ(MKTYPE(FT_ALPHA, 10), 0x0A01);
  EXPECT_EQ(MKTYPE(FT_NUMBER, 8), 0x0806);
  EXPECT_EQ(MKTYPE(7, 255), 0xFF07);
  EXPECT_EQ(GENTYPE(0xFF07), 7);
  EXPECT_EQ(PREC(0xFF07), 255);
  EXPECT_EQ(PRECIS(0x0A01), 10);
}

TEST(FieldTypes, Families) {
  static const std::uint8_t expected[] = {0, 1, 3, 2, 2, 2, 2, 1, 4, 5, 2};
  for (std::uint8_t code = 0; code <= 10; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(FAMILY(code), expected[code]);
  }
  EXPECT_EQ(FAMILY(11), 0);  // carried, never read
  EXPECT_EQ(FAMILY(255), 0);
}

TEST(FieldTypes, BlankMeansEveryByteZero) {
  std::array<std::uint8_t, 8> b{};
  EXPECT_TRUE(NULLP(b));
  b[7] = 1;
  EXPECT_FALSE(NULLP(b));
  EXPECT_FALSE(NULLP(std::span<const std::uint8_t>(b).subspan(6)));
  const std::string storedZero = PxShort(0).bytes;  // 80 00 is a value, not a blank
  EXPECT_FALSE(NULLP(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(storedZero.data()), 2)));
  EXPECT_TRUE(NULLP(std::span<const std::uint8_t>()));
}

TEST(FieldTypes, FieldOffsets) {
  std::vector<std::uint8_t> d = Descs({PxAlphaField("Name", 10), PxNumberField("Amount"), PxShortField("Qty"),
                                       PxDateField("When")});
  static const struct {
    std::uint16_t n, offset;
  } cases[] = {{0, 0}, {1, 10}, {2, 18}, {3, 20}, {4, 24}, {5, 24}, {65535, 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(FLDOFFSET(d, c.n), c.offset);
  }
  EXPECT_EQ(FIELDWORD(d, 1), MKTYPE(FT_NUMBER, 8));
}

PxTableSpec NameAmount() {
  PxTableSpec t;
  t.fields = {PxAlphaField("Name", 4), PxNumberField("Amount")};
  return t;
}

TEST(FieldTypes, RecordsCompareInValueOrderWithoutASortTable) {
  PxTableSpec t = NameAmount();
  std::vector<std::uint8_t> d = Descs(t.fields);
  const std::vector<PxValue> amounts = {PxBlank(), PxNumber(-1e10), PxNumber(-12.5), PxNumber(0),
                                        PxNumber(12.5), PxNumber(1e10)};
  ASSERT_EQ(TABLESORT, 0);
  for (std::size_t i = 0; i + 1 < amounts.size(); ++i) {
    SCOPED_TRACE(i);
    std::vector<std::uint8_t> lo = Bytes(t, {{PxAlpha("Ann"), amounts[i]}});
    std::vector<std::uint8_t> hi = Bytes(t, {{PxAlpha("Ann"), amounts[i + 1]}});
    EXPECT_LT(RDICOMP(d, lo.data(), hi.data(), 12), 0);
    EXPECT_GT(RDICOMP(d, hi.data(), lo.data(), 12), 0);
    EXPECT_EQ(RDICOMP(d, lo.data(), lo.data(), 12), 0);
    EXPECT_EQ(RDICOMP(d, lo.data(), hi.data(), 4), 0);  // the key part alone is equal
  }
}

// Letters of both cases share a class, so text compares without regard to
// case; every other byte has class 0 and no weight.
class CaseBlindOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 26; ++i) {
      order.Put('A' + i, 10 + i, 1 + 2 * i);
      order.Put('a' + i, 10 + i, 2 + 2 * i);
    }
  }
  SortOrderImage order;
};

TEST_F(CaseBlindOrder, AlphaFieldsFollowTheOrderOthersTheirBytes) {
  PxTableSpec t = NameAmount();
  std::vector<std::uint8_t> d = Descs(t.fields);
  std::vector<std::uint8_t> abc = Bytes(t, {{PxAlpha("abc"), PxNumber(1)}});
  std::vector<std::uint8_t> ABD = Bytes(t, {{PxAlpha("ABD"), PxNumber(1)}});
  EXPECT_GT(TCOMP(abc.data(), ABD.data(), 12), 0);  // by bytes 'a' is above 'A'
  EXPECT_LT(RDICOMP(d, abc.data(), ABD.data(), 12), 0);
  EXPECT_GT(RDICOMP(d, ABD.data(), abc.data(), 12), 0);

  // Equal text goes on to the number, compared by its stored bytes.
  std::vector<std::uint8_t> minus = Bytes(t, {{PxAlpha("abc"), PxNumber(-5)}});
  EXPECT_GT(RDICOMP(d, abc.data(), minus.data(), 12), 0);
}

TEST_F(CaseBlindOrder, TheFieldALengthEndsInIsComparedWhole) {
  PxTableSpec t = NameAmount();
  std::vector<std::uint8_t> d = Descs(t.fields);
  std::vector<std::uint8_t> abc = Bytes(t, {{PxAlpha("abc"), PxNumber(1)}});
  std::vector<std::uint8_t> abd = Bytes(t, {{PxAlpha("abd"), PxNumber(1)}});
  EXPECT_LT(RDICOMP(d, abc.data(), abd.data(), 1), 0);
  // A length past the last field stops there: nothing beyond the fields is read.
  EXPECT_EQ(RDICOMP(std::span<const std::uint8_t>(d.data(), 2), abc.data(), abc.data(), 500), 0);
}

}  // namespace
