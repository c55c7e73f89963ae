// Field values: every cell of the conversion between stored types and
// requested kinds, the range and whole-number tests, the blank values,
// alpha widths and buffer sizes, the text copy against a scan and copy,
// integers read as doubles against their own kind, the blank test, and bad
// handles.
#include "engine/records/fieldvalue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/catalogue/fieldtypes.h"
#include "tests/engine/records/tabletest.h"

namespace {

constexpr std::uint64_t ALLBITS = ~std::uint64_t{0};
const double NaN = std::numeric_limits<double>::quiet_NaN();

PxField Type(std::uint8_t code, std::uint8_t width) { return PxField{code, width, "F"}; }

class FieldValueTest : public TableTest {
 protected:
  // A one-record table of the one field holding the value, opened, with
  // the record copied into a buffer; returns the record handle.
  RECORDHANDLE Load(const PxField& field, const PxValue& value) {
    PxTableSpec t;
    t.fields = {field, PxShortField("After")};
    t.records = {{{value, PxShort(-1)}}};
    std::string name = "V" + std::to_string(tables_++);
    WritePxTable(name + ".DB", t);
    TABLEHANDLE th = Open(name.c_str());
    EXPECT_NE(th, 0);
    RECORDHANDLE rh = 0;
    EXPECT_EQ(PXRECBUFOPEN(th, &rh), 0);
    EXPECT_EQ(PXRECGET(th, rh), 0);
    return rh;
  }
  void Unload(RECORDHANDLE rh) {
    ASSERT_EQ(ISVALIDRECHANDLE(rh), 1);
    Close(static_cast<TABLEHANDLE>(CURRBHNDL + 1));
  }
  int tables_ = 0;
};

// The value a numeric getter delivered, as a double; the variable starts
// at a marker so that a failed read can be seen to leave it.
struct Got {
  PXCODE code;
  double value;
  bool untouched;
};

Got Read(RECORDHANDLE rh, std::int16_t kind) {
  switch (kind) {
    case KIND_SHORT: {
      PXINT16 v = 4321;
      PXCODE code = PXGETSHORT(rh, 1, &v);
      return {code, static_cast<double>(v), v == 4321};
    }
    case KIND_LONG: {
      PXINT32 v = 4321;
      PXCODE code = PXGETLONG(rh, 1, &v);
      return {code, static_cast<double>(v), v == 4321};
    }
    case KIND_DATE: {
      DATE v = 4321;
      PXCODE code = PXGETDATE(rh, 1, &v);
      return {code, static_cast<double>(v), v == 4321};
    }
    default: {
      double v = 4321;
      PXCODE code = PXGETDOUB(rh, 1, &v);
      return {code, v, v == 4321};
    }
  }
}

TEST_F(FieldValueTest, EveryConversionCell) {
  const struct {
    const char* desc;
    PxField field;
    PxValue value;
    std::int16_t kind;
    PXCODE code;
    double expect;
  } cases[] = {
      {"short from short", PxShortField("F"), PxShort(-5), KIND_SHORT, 0, -5},
      {"short from long", PxLongField("F"), PxLong(-32768), KIND_SHORT, 0, -32768},
      {"short from long 32767", PxLongField("F"), PxLong(32767), KIND_SHORT, 0, 32767},
      {"short from long 32768", PxLongField("F"), PxLong(32768), KIND_SHORT, PXERR_OUTOFRANGE, 0},
      {"short from long -32769", PxLongField("F"), PxLong(-32769), KIND_SHORT, PXERR_OUTOFRANGE, 0},
      {"short from currency", PxCurrencyField("F"), PxNumber(12), KIND_SHORT, 0, 12},
      {"short from number 32767", PxNumberField("F"), PxNumber(32767), KIND_SHORT, 0, 32767},
      {"short from number -32767", PxNumberField("F"), PxNumber(-32767), KIND_SHORT, 0, -32767},
      {"short from number -32768", PxNumberField("F"), PxNumber(-32768), KIND_SHORT, PXERR_OUTOFRANGE, 0},
      {"short from number 32768", PxNumberField("F"), PxNumber(32768), KIND_SHORT, PXERR_OUTOFRANGE, 0},
      {"short from number 7.5", PxNumberField("F"), PxNumber(7.5), KIND_SHORT, PXERR_OUTOFRANGE, 0},
      {"short from number 2.5", PxNumberField("F"), PxNumber(2.5), KIND_SHORT, PXERR_OUTOFRANGE, 0},
      {"short from a number that is none", PxNumberField("F"), PxNumber(NaN), KIND_SHORT, PXERR_OUTOFRANGE, 0},
      {"short from number -0", PxNumberField("F"), PxNumber(-0.0), KIND_SHORT, 0, 0},
      {"long from short", PxShortField("F"), PxShort(-3), KIND_LONG, 0, -3},
      {"long from long", PxLongField("F"), PxLong(100000), KIND_LONG, 0, 100000},
      {"long from currency", PxCurrencyField("F"), PxNumber(-1e6), KIND_LONG, 0, -1e6},
      {"long from number 2147483647", PxNumberField("F"), PxNumber(2147483647.0), KIND_LONG, 0, 2147483647.0},
      {"long from number -2147483647", PxNumberField("F"), PxNumber(-2147483647.0), KIND_LONG, 0, -2147483647.0},
      {"long from number -2147483648", PxNumberField("F"), PxNumber(-2147483648.0), KIND_LONG, PXERR_OUTOFRANGE, 0},
      {"long from number 2147483648", PxNumberField("F"), PxNumber(2147483648.0), KIND_LONG, PXERR_OUTOFRANGE, 0},
      {"long from number 7.5", PxNumberField("F"), PxNumber(7.5), KIND_LONG, PXERR_OUTOFRANGE, 0},
      {"long from a number that is none", PxNumberField("F"), PxNumber(NaN), KIND_LONG, PXERR_OUTOFRANGE, 0},
      {"double from short", PxShortField("F"), PxShort(5), KIND_DOUBLE, 0, 5},
      {"double from long", PxLongField("F"), PxLong(100000), KIND_DOUBLE, 0, 100000},
      {"double from currency", PxCurrencyField("F"), PxNumber(12.5), KIND_DOUBLE, 0, 12.5},
      {"double from number", PxNumberField("F"), PxNumber(-12.5), KIND_DOUBLE, 0, -12.5},
      {"date from date", PxDateField("F"), PxDate(727658), KIND_DATE, 0, 727658},
      {"short from type 10", Type(10, 2), PxRaw("\x80\x01"), KIND_SHORT, PXERR_TYPEMISMATCH, 0},
      {"long from type 10", Type(10, 4), PxRaw("\x80\x01"), KIND_LONG, PXERR_TYPEMISMATCH, 0},
      {"double from type 10", Type(10, 8), PxRaw("\x80\x01"), KIND_DOUBLE, PXERR_TYPEMISMATCH, 0},
      {"double from type 7", Type(7, 3), PxRaw("abc"), KIND_DOUBLE, PXERR_TYPEMISMATCH, 0},
      {"double from a date", PxDateField("F"), PxDate(10), KIND_DOUBLE, PXERR_TYPEMISMATCH, 0},
      {"double from alpha", PxAlphaField("F", 4), PxAlpha("12"), KIND_DOUBLE, PXERR_TYPEMISMATCH, 0},
      {"short from a date", PxDateField("F"), PxDate(10), KIND_SHORT, PXERR_TYPEMISMATCH, 0},
      {"date from a number", PxNumberField("F"), PxNumber(10), KIND_DATE, PXERR_TYPEMISMATCH, 0},
      {"date from a long", PxLongField("F"), PxLong(10), KIND_DATE, PXERR_TYPEMISMATCH, 0},
      {"date from type 8", Type(8, 4), PxRaw("\x01"), KIND_DATE, PXERR_TYPEMISMATCH, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desc);
    RECORDHANDLE rh = Load(c.field, c.value);
    Got got = Read(rh, c.kind);
    EXPECT_EQ(got.code, c.code);
    if (c.code == 0) {
      EXPECT_EQ(got.value, c.expect);
    } else {
      EXPECT_TRUE(got.untouched) << "a failed read wrote the variable";
    }
    Unload(rh);
  }
}

// A header whose number or date field has another width than its type's
// never loads; the getter still refuses such a field rather than read past
// it, should a descriptor say so all the same.
TEST_F(FieldValueTest, GetterRefusesAWidthItsTypeDoesNotHave) {
  RECORDHANDLE rh = Load(PxShortField("F"), PxShort(5));
  ASSERT_EQ(ISVALIDRECHANDLE(rh), 1);
  CURRRD->fields[0].width = 1;
  Got got = Read(rh, KIND_SHORT);
  EXPECT_EQ(got.code, PXERR_TABLECORRUPTED);
  EXPECT_TRUE(got.untouched) << "a failed read wrote the variable";
  CURRRD->fields[0].width = 2;
  EXPECT_EQ(Read(rh, KIND_SHORT).value, 5);
  Unload(rh);
}

// Numbers and dates are decoded without a blank test of their own: a field
// of zeros but one byte is a value, all zeros the blank value, for numbers
// and currency read as doubles and dates read as dates alike.
TEST_F(FieldValueTest, NearlyBlankNumbersAndDatesAreValues) {
  for (const PxField& field : {PxNumberField("F"), PxCurrencyField("F"), PxDateField("F")}) {
    const bool date = field.type == PxDateField("F").type;
    const std::size_t width = date ? 4 : 8;
    for (std::size_t at = 0; at <= width; ++at) {
      SCOPED_TRACE(std::to_string(field.type) + " with byte " + std::to_string(at) + " set");
      std::string bytes(width, '\0');
      if (at < width) bytes[at] = '\x01';
      std::uint64_t raw = 0;
      for (char b : bytes) raw = raw << 8 | static_cast<std::uint8_t>(b);
      RECORDHANDLE rh = Load(field, PxRaw(bytes));
      Got got = Read(rh, date ? KIND_DATE : KIND_DOUBLE);
      ASSERT_EQ(got.code, 0);
      if (date) {
        EXPECT_EQ(got.value, static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(raw) ^ 0x80000000u)));
      } else {
        // The sign bit clear: every bit turned, so all zeros give all ones.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got.value), ~raw);
      }
      Unload(rh);
    }
  }
}

TEST_F(FieldValueTest, BlankFieldsGiveTheBlankValueOfTheRequestedKind) {
  const struct {
    const char* desc;
    PxField field;
    std::int16_t kind;
    double expect;  // compared by bits for the double
  } cases[] = {
      {"short as short", PxShortField("F"), KIND_SHORT, -32768},
      {"number as short", PxNumberField("F"), KIND_SHORT, -32768},
      {"long as long", PxLongField("F"), KIND_LONG, -2147483648.0},
      {"short as long", PxShortField("F"), KIND_LONG, -2147483648.0},
      {"date as date", PxDateField("F"), KIND_DATE, -2147483648.0},
      {"short as double", PxShortField("F"), KIND_DOUBLE, std::bit_cast<double>(ALLBITS)},
      {"long as double", PxLongField("F"), KIND_DOUBLE, std::bit_cast<double>(ALLBITS)},
      {"currency as double", PxCurrencyField("F"), KIND_DOUBLE, std::bit_cast<double>(ALLBITS)},
      {"number as double", PxNumberField("F"), KIND_DOUBLE, std::bit_cast<double>(ALLBITS)},
      {"type 10 as short", Type(10, 2), KIND_SHORT, -32768},
      {"type 10 as double", Type(10, 8), KIND_DOUBLE, std::bit_cast<double>(ALLBITS)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desc);
    RECORDHANDLE rh = Load(c.field, PxBlank());
    Got got = Read(rh, c.kind);
    EXPECT_EQ(got.code, 0);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got.value), std::bit_cast<std::uint64_t>(c.expect));
    Unload(rh);
  }
  // A blank alpha, and a blank type 7 read as alpha, give the empty string.
  for (const PxField& f : {PxAlphaField("F", 4), Type(7, 3)}) {
    SCOPED_TRACE(f.type);
    RECORDHANDLE rh = Load(f, PxBlank());
    char buf[8] = "#";
    EXPECT_EQ(PXGETALPHA(rh, 1, sizeof buf, buf), 0);
    EXPECT_STREQ(buf, "");
    Unload(rh);
  }
}

TEST_F(FieldValueTest, AlphaValuesTheirWidthsAndTheBufferSize) {
  const struct {
    const char* desc;
    PxField field;
    PxValue value;
    PXINT16 bufSize;
    PXCODE code;
    const char* text;
  } cases[] = {
      {"a short value ends at its NUL", PxAlphaField("F", 10), PxAlpha("ABC"), 20, 0, "ABC"},
      {"a full value has no NUL", PxAlphaField("F", 5), PxAlpha("ABCDE"), 6, 0, "ABCDE"},
      {"no room for the NUL", PxAlphaField("F", 5), PxAlpha("ABCDE"), 5, PXERR_BUFTOOSMALL, nullptr},
      {"a buffer size of 0", PxAlphaField("F", 5), PxAlpha("A"), 0, PXERR_BUFTOOSMALL, nullptr},
      {"trailing blanks stay", PxAlphaField("F", 5), PxAlpha("AB   "), 6, 0, "AB   "},
      // A buffer no wider than the field: the value still counts, not the width.
      {"a short value in a buffer below the width", PxAlphaField("F", 10), PxAlpha("ABC"), 4, 0, "ABC"},
      {"a buffer of the width itself", PxAlphaField("F", 10), PxAlpha("ABCDEFGHI"), 10, 0, "ABCDEFGHI"},
      {"a short value one too long for it", PxAlphaField("F", 10), PxAlpha("ABC"), 3, PXERR_BUFTOOSMALL, nullptr},
      {"a blank field in a small buffer", PxAlphaField("F", 10), PxAlpha(""), 1, 0, ""},
      {"a blank field in a wide buffer", PxAlphaField("F", 10), PxAlpha(""), 20, 0, ""},
      {"the widest field", PxAlphaField("F", 255), PxAlpha(std::string(255, 'w')), 256, 0, nullptr},
      {"type 7 is not read", Type(7, 3), PxRaw("abc"), 8, PXERR_TYPEMISMATCH, nullptr},
      {"a number is not alpha", PxNumberField("F"), PxNumber(1), 8, PXERR_TYPEMISMATCH, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desc);
    RECORDHANDLE rh = Load(c.field, c.value);
    std::string buf(300, '#');
    EXPECT_EQ(PXGETALPHA(rh, 1, c.bufSize, buf.data()), c.code);
    if (c.code != 0) {
      EXPECT_EQ(buf, std::string(300, '#')) << "a failed read wrote the buffer";
    } else if (c.text != nullptr) {
      EXPECT_STREQ(buf.c_str(), c.text);
    } else {
      EXPECT_EQ(std::strlen(buf.c_str()), 255u);
    }
    Unload(rh);
  }
}

// The word-at-a-time text copy against a scan for the NUL followed by a
// copy, for every width and every place of the first NUL (and none), over
// bytes with their top bit set and a second NUL behind the first. The
// field is a heap block of exactly its width, so a read past it is caught
// by the sanitizer build; nothing behind the copied NUL may be written.
TEST(AlphaText, EveryWidthAndEveryPlaceOfTheFirstNul) {
  for (unsigned width = 1; width <= 255; ++width) {
    for (unsigned nulAt = 0; nulAt <= width; ++nulAt) {
      std::vector<std::uint8_t> field(width);
      for (unsigned i = 0; i < width; ++i) field[i] = static_cast<std::uint8_t>(0x80u + (i * 37u) % 127u + 1u);
      if (nulAt < width) field[nulAt] = 0;
      if (nulAt + 3 < width) field[nulAt + 3] = 0;
      std::vector<char> dst(width + 17, '#');
      std::size_t n = COPYTEXT(dst.data(), field.data(), static_cast<std::uint8_t>(width));
      const void* nul = std::memchr(field.data(), 0, width);
      std::size_t expected = nul != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - field.data()) : width;
      ASSERT_EQ(n, expected) << "width " << width << ", NUL at " << nulAt;
      ASSERT_EQ(std::memcmp(dst.data(), field.data(), n), 0) << "width " << width << ", NUL at " << nulAt;
      ASSERT_EQ(dst[n], '\0') << "width " << width << ", NUL at " << nulAt;
      for (std::size_t i = n + 1; i < dst.size(); ++i)
        ASSERT_EQ(dst[i], '#') << "width " << width << ", NUL at " << nulAt << ": byte " << i << " written";
    }
  }
}

// Alpha fields of the widths around the copy's pieces, holding texts of
// several lengths, read with buffer sizes around the width (through the
// getter's own buffer at and below the width, straight into the caller's
// above it): the text, or 117 with the buffer untouched, and no byte
// written behind the text's NUL either way.
TEST_F(FieldValueTest, AlphaReadsAroundTheWidthInEveryBufferSize) {
  const std::vector<std::uint8_t> widths = {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 60, 255};
  PxTableSpec t;
  for (std::uint8_t w : widths) t.fields.push_back(PxAlphaField("F" + std::to_string(w), w));
  auto text = [](std::uint8_t width, int pattern) {
    std::size_t lengths[] = {0, 1, width / 2u, width - 1u, width};
    std::string s;
    for (std::size_t i = 0; i < lengths[pattern]; ++i) s += static_cast<char>('A' + (i * 7 + width) % 26);
    return s;
  };
  for (int pattern = 0; pattern < 5; ++pattern) {
    PxRecord r;
    for (std::uint8_t w : widths) r.values.push_back(PxAlpha(text(w, pattern)));
    t.records.push_back(r);
  }
  WritePxTable("ALPHAS.DB", t);
  TABLEHANDLE th = Open("ALPHAS");
  ASSERT_NE(th, 0);
  RECORDHANDLE rh = 0;
  ASSERT_EQ(PXRECBUFOPEN(th, &rh), 0);
  for (int pattern = 0; pattern < 5; ++pattern) {
    ASSERT_EQ(PXRECGET(th, rh), 0);
    for (std::size_t f = 0; f < widths.size(); ++f) {
      std::uint8_t w = widths[f];
      std::string want = text(w, pattern);
      for (int size = w - 1; size <= w + 2; ++size) {
        SCOPED_TRACE("width " + std::to_string(w) + ", text " + std::to_string(want.size()) + ", buffer " +
                     std::to_string(size));
        std::string buf(300, '#');
        PXCODE code = PXGETALPHA(rh, static_cast<FIELDHANDLE>(f + 1), static_cast<PXINT16>(size), buf.data());
        if (want.size() < static_cast<std::size_t>(size)) {
          ASSERT_EQ(code, 0);
          EXPECT_EQ(buf, want + '\0' + std::string(300 - want.size() - 1, '#'));
        } else {
          ASSERT_EQ(code, PXERR_BUFTOOSMALL);
          EXPECT_EQ(buf, std::string(300, '#'));
        }
      }
    }
    if (pattern < 4) {
      ASSERT_EQ(PXRECNEXT(th), 0);
    }
  }
  EXPECT_EQ(PXRECNEXT(th), PXERR_ENDOFTABLE);
}

// A short or long read as a double takes a path of its own; for every
// stored short, and longs across their range, it must give what reading the
// value as its own kind and widening gives, and the blank double for zero
// bytes.
TEST(DecodeAsDouble, ShortsAndLongsAgreeWithTheirOwnKind) {
  auto check = [](const std::uint8_t* bytes, std::uint8_t type, std::uint8_t width, std::int16_t ownKind) {
    double asDouble = 4321;
    ASSERT_EQ(DECODEVALFORFIELD(&asDouble, KIND_DOUBLE, bytes, type, width), 1);
    if (std::all_of(bytes, bytes + width, [](std::uint8_t b) { return b == 0; })) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(asDouble), ALLBITS);
      return;
    }
    std::int32_t own = 0;
    if (ownKind == KIND_SHORT) {
      std::int16_t v = 0;
      ASSERT_EQ(DECODEVALFORFIELD(&v, KIND_SHORT, bytes, type, width), 1);
      own = v;
    } else {
      ASSERT_EQ(DECODEVALFORFIELD(&own, KIND_LONG, bytes, type, width), 1);
    }
    ASSERT_EQ(asDouble, static_cast<double>(own));
  };
  for (unsigned u = 0; u <= 0xFFFF; ++u) {
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)};
    SCOPED_TRACE(u);
    check(b, FT_SHORT, 2, KIND_SHORT);
  }
  std::uint32_t x = 0x12345679u;
  for (int i = 0; i < 100000; ++i) {
    x = x * 1664525u + 1013904223u;
    std::uint32_t u = i < 4 ? std::array<std::uint32_t, 4>{0, 1, 0x80000000u, 0xFFFFFFFFu}[static_cast<std::size_t>(i)] : x;
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16),
                               static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)};
    SCOPED_TRACE(u);
    check(b, FT_LONG, 4, KIND_LONG);
  }
}

TEST_F(FieldValueTest, BlankTestLooksAtTheBytesOnly) {
  const struct {
    const char* desc;
    PxField field;
    PxValue value;
    PXINT16 blank;
  } cases[] = {
      {"a stored short 0", PxShortField("F"), PxShort(0), 0},
      {"all-zero bytes", PxShortField("F"), PxRaw(std::string(2, '\0')), 1},
      {"a stored number 0", PxNumberField("F"), PxNumber(0), 0},
      {"an empty alpha", PxAlphaField("F", 3), PxAlpha(""), 1},
      {"type 8 with one byte set", Type(8, 4), PxRaw(std::string("\0\0\0\1", 4)), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desc);
    RECORDHANDLE rh = Load(c.field, c.value);
    PXINT16 blank = 9;
    EXPECT_EQ(PXFLDBLANK(rh, 1, &blank), 0);
    EXPECT_EQ(blank, c.blank);
    Unload(rh);
  }
}

TEST_F(FieldValueTest, BadFieldHandlesAndAnEngineNotRunning) {
  RECORDHANDLE rh = Load(PxShortField("F"), PxShort(3));
  for (FIELDHANDLE fh : {FIELDHANDLE{0}, FIELDHANDLE{3}, FIELDHANDLE{0xFFFF}}) {
    SCOPED_TRACE(fh);
    PXINT16 v = 11;
    EXPECT_EQ(PXGETSHORT(rh, fh, &v), PXERR_INVALIDFIELDHANDLE);
    EXPECT_EQ(PXFLDBLANK(rh, fh, &v), PXERR_INVALIDFIELDHANDLE);
    EXPECT_EQ(v, 11);
  }
  PXINT16 v = 0;
  EXPECT_EQ(PXGETSHORT(rh, 2, &v), 0);
  EXPECT_EQ(v, -1) << "field 2 of the record";
  ISAM_STATE = ISAM_NOTSTARTED;
  EXPECT_EQ(PXGETSHORT(rh, 1, &v), PXERR_NOTINITIALIZED);
  ISAM_STATE = ISAM_HALTED;
  EXPECT_EQ(PXGETSHORT(rh, 1, &v), PXERR_PREVIOUSFATAL);
  ISAM_STATE = ISAM_RUNNING;
  EXPECT_EQ(v, -1);
  EXPECT_EQ(PXGETSHORT(rh, 1, &v), 0);
  EXPECT_EQ(v, 3);
  Unload(rh);
}

// A getter given no address for its result refuses with 33 and reads
// nothing, rather than writing through the null address.
TEST_F(FieldValueTest, ANullResultAddressIsRefused) {
  RECORDHANDLE rh = Load(PxAlphaField("F", 10), PxAlpha("ABC"));
  EXPECT_EQ(PXGETALPHA(rh, 1, 20, nullptr), PXERR_INVALIDARG);
  EXPECT_EQ(PXGETALPHA(rh, 1, 4, nullptr), PXERR_INVALIDARG) << "the getter's own buffer, then no copy";
  EXPECT_EQ(PXGETSHORT(rh, 2, nullptr), PXERR_INVALIDARG);
  EXPECT_EQ(PXGETLONG(rh, 2, nullptr), PXERR_INVALIDARG);
  EXPECT_EQ(PXGETDOUB(rh, 2, nullptr), PXERR_INVALIDARG);
  EXPECT_EQ(PXGETDATE(rh, 2, nullptr), PXERR_INVALIDARG);
  EXPECT_EQ(PXFLDBLANK(rh, 1, nullptr), PXERR_INVALIDARG);
  char buf[8] = "stale";
  EXPECT_EQ(PXGETALPHA(rh, 1, sizeof buf, buf), 0);
  EXPECT_STREQ(buf, "ABC");
  Unload(rh);
}

TEST(DoubleToInteger, WholeNumbersInRangeOnly) {
  const struct {
    double value;
    std::int16_t shortOk;
    std::int16_t longOk;
  } cases[] = {{0, 1, 1},      {32767, 1, 1},   {-32767, 1, 1},      {-32768, 0, 1},
               {32768, 0, 1},  {0.5, 0, 0},     {-2147483647.0, 0, 1}, {2147483648.0, 0, 0},
               {1e300, 0, 0},  {-1e300, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::int16_t s = 77;
    std::int32_t l = 77;
    EXPECT_EQ(DOUBTOINT(c.value, &s), c.shortOk);
    EXPECT_EQ(DOUBTOLONG(c.value, &l), c.longOk);
    if (c.shortOk) {
      EXPECT_EQ(s, c.value);
    }
    if (c.longOk) {
      EXPECT_EQ(l, c.value);
    }
  }
  std::int16_t s = 77;
  EXPECT_EQ(DOUBTOINT(std::numeric_limits<double>::infinity(), &s), 0);
  EXPECT_EQ(DOUBTOINT(NaN, &s), 0);
  EXPECT_EQ(s, 77);
}

}  // namespace
