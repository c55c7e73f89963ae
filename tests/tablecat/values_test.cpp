// The value rules of .DBF fields, the code pages, names and recognition,
// at the level of the library's own functions.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>
#include <string>

#include "tablecat/codepage.h"
#include "tablecat/dbfreader.h"
#include "tablecat/reader.h"
#include "tablecat/recognise.h"
#include "tablecat/writer.h"
#include "tests/support/dbfwriter.h"
#include "tests/support/pxsamples.h"
#include "tests/support/pxwriter.h"

TEST(TablecatValues, StoredNumbers) {
  static const struct {
    const char* stored;
    NumberForm form;
    const char* text;
  } cases[] = {
      {"     12.50", NumberForm::kNumber, "12.50"},
      {"       +.5", NumberForm::kNumber, "0.5"},
      {"        5.", NumberForm::kNumber, "5"},
      {"     -0.25", NumberForm::kNumber, "-0.25"},
      {"      -.25", NumberForm::kNumber, "-0.25"},
      {"     007  ", NumberForm::kNumber, "7"},
      {"  1.5E+03 ", NumberForm::kNumber, "1.5E+03"},
      {"   -2.5e-3", NumberForm::kNumber, "-2.5e-3"},
      {"      +1E5", NumberForm::kNumber, "1E5"},
      {"    .5E+02", NumberForm::kNumber, "0.5E+02"},
      {"       5.e", NumberForm::kUnreadable, ""},
      {"12345678901234567890", NumberForm::kNumber, "12345678901234567890"},
      {"         0", NumberForm::kNumber, "0"},
      {"    -0.000", NumberForm::kNumber, "-0.000"},
      {"        00", NumberForm::kNumber, "0"},
      {"     -007.", NumberForm::kNumber, "-7"},
      {"12        ", NumberForm::kNumber, "12"},
      {"         -", NumberForm::kUnreadable, ""},
      {"     12 3 ", NumberForm::kUnreadable, ""},
      {"    12.5x ", NumberForm::kUnreadable, ""},
      {"          ", NumberForm::kBlank, ""},
      {"    ?     ", NumberForm::kBlank, ""},
      {"**********", NumberForm::kOverflow, ""},
      {"     1.2.3", NumberForm::kUnreadable, ""},
      {"       1-2", NumberForm::kUnreadable, ""},
      {"         .", NumberForm::kUnreadable, ""},
      {"        1e", NumberForm::kUnreadable, ""},
      {"     1 000", NumberForm::kUnreadable, ""},
      {"       abc", NumberForm::kUnreadable, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    char out[64], paddedOut[64];
    std::string_view text, paddedText;
    std::string stored = c.stored;
    // The one-vector route reads 16 bytes whatever the field's width.
    std::string padded = stored + std::string(16, '9');
    EXPECT_EQ(NormalNumber(stored.data(), stored.size(), out, &text), c.form);
    EXPECT_EQ(NormalNumberPadded(padded.data(), stored.size(), paddedOut, &paddedText), c.form);
    if (c.form == NumberForm::kNumber) {
      EXPECT_EQ(std::string(text), c.text);
      EXPECT_EQ(std::string(paddedText), c.text);
    }
  }
  // A NUL ends the stored text, as the blanks after it would.
  char out[16];
  std::string_view text;
  EXPECT_EQ(NormalNumber("42\0\0\0", 5, out, &text), NumberForm::kNumber);
  EXPECT_EQ(std::string(text), "42");
  EXPECT_EQ(NormalNumber("42\0x1", 5, out, &text), NumberForm::kNumber);
  EXPECT_EQ(std::string(text), "42");
}

TEST(TablecatValues, PlainAsciiAnywhereInTheValue) {
  std::string plain(40, 'a');
  EXPECT_TRUE(PlainAscii(plain.data(), plain.size()));
  EXPECT_TRUE(PlainAscii("", 0));
  for (std::size_t at : {0u, 7u, 8u, 21u, 39u}) {
    SCOPED_TRACE(at);
    for (char bad : {'\0', '\x80', '\xff'}) {
      std::string s = plain;
      s[at] = bad;
      EXPECT_FALSE(PlainAscii(s.data(), s.size()));
    }
  }
}

TEST(TablecatValues, StoredDates) {
  static const struct {
    const char* stored;
    NumberForm form;
    int y, m, d;
  } cases[] = {
      {"19880314", NumberForm::kNumber, 1988, 3, 14}, {"20000229", NumberForm::kNumber, 2000, 2, 29},
      {"00010101", NumberForm::kNumber, 1, 1, 1},     {"99991231", NumberForm::kNumber, 9999, 12, 31},
      {"        ", NumberForm::kBlank, 0, 0, 0},      {"00000000", NumberForm::kBlank, 0, 0, 0},
      {"19000229", NumberForm::kUnreadable, 0, 0, 0}, {"20231345", NumberForm::kUnreadable, 0, 0, 0},
      {"2023 1 5", NumberForm::kUnreadable, 0, 0, 0}, {"00000101", NumberForm::kUnreadable, 0, 0, 0},
      {"1988031", NumberForm::kUnreadable, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    int y = 0, m = 0, d = 0;
    EXPECT_EQ(ReadDbfDate(c.stored, std::strlen(c.stored), &y, &m, &d), c.form);
    if (c.form == NumberForm::kNumber) {
      EXPECT_EQ(y, c.y);
      EXPECT_EQ(m, c.m);
      EXPECT_EQ(d, c.d);
    }
  }
}

// The one-word test of eight digits against the byte-by-byte route, on
// every day of some years around the calendar's edges and on stored bytes
// with one byte of each kind put anywhere in a valid date.
// The one-vector read of a number against the general one, on numbers of
// each form put at each place of fields up to 16 bytes wide, and on
// random bytes of the kinds a number is made of; the bytes past the
// field are a number's bytes too, which must not be read as the field's.
TEST(TablecatValues, StoredNumbersOneVectorReadAgreesWithTheGeneralOne) {
  std::vector<std::string> fields;
  for (const char* number : {"0", "7", "-7", "10", "012", "0.5", "-0.25", ".5", "5.", "1.2.3", "+3", "1e5", "--1",
                             "-", ".", "12345678901234", "1 2", "99.0", "-0", "00", "***", "?"}) {
    std::size_t len = std::strlen(number);
    for (std::size_t width = len; width <= 16; ++width) {
      for (std::size_t at = 0; at + len <= width; ++at) {
        fields.push_back(std::string(at, ' ') + number + std::string(width - at - len, ' '));
      }
    }
  }
  std::mt19937 random(20);
  const char kKinds[] = " 0123456789-.+e*\0x";
  for (int i = 0; i < 200000; ++i) {
    std::string f(1 + random() % 16, ' ');
    for (char& c : f) c = kKinds[random() % (sizeof kKinds - 1)];
    fields.push_back(f);
  }
  for (const std::string& f : fields) {
    SCOPED_TRACE(testing::PrintToString(f));
    std::string padded = f + "12345678901234567";
    char out1[40], out2[40];
    std::string_view fast, general;
    NumberForm form = NormalNumberPadded(padded.data(), f.size(), out1, &fast);
    ASSERT_EQ(form, NormalNumber(f.data(), f.size(), out2, &general));
    ASSERT_EQ(fast, general);
  }
}

// The short route of a double's text against std::to_chars alone: whole
// numbers, money and rates around every scale the route takes, doubles
// next to them, random bit patterns, and the edges (-0, 1e15, tiny ones).
TEST(TablecatValues, DoubleTextShortRouteAgreesWithTheGeneralOne) {
  std::vector<double> values = {-0.0, 0.0, 1e15, -1e15, 999999999999999.0, 1e-4, 5e-5, 0.1, 0.3, 1.0 / 3, 2.5e-3,
                                123456789012.3456, -0.0001, 9007199254740993.0};
  std::mt19937_64 random(20);
  for (int i = 0; i < 200000; ++i) {
    std::int64_t m = static_cast<std::int64_t>(random() % 2000000000000000ull) - 1000000000000000ll;
    if (i % 2) m %= 1000000;
    double v = static_cast<double>(m) / std::pow(10.0, static_cast<int>(random() % 5));
    values.push_back(v);
    values.push_back(std::nextafter(v, 1e300));
    std::uint64_t bits = random();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    if (std::isfinite(any)) values.push_back(any);
  }
  int shortRoute = 0;
  for (double v : values) {
    char fast[kMostScalarText], general[kMostScalarText];
    // Whichever route writes it, the text reads back as the value.
    std::string text(general, DoubleText(v, general));
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
    std::size_t n = FewDecimalsText(v, fast);
    if (n == 0) continue;
    ++shortRoute;
    ASSERT_EQ(std::string(fast, n), std::string(general, DoubleTextGeneral(v, general))) << v;
  }
  // Most of the generated values are of the short route's kind.
  EXPECT_GT(shortRoute, 150000);
}

// The one-pass test and trim against PlainAscii and a byte-by-byte trim,
// on texts of every length up to 40 with a blank tail of every length and
// one byte of each kind put at each place.
TEST(TablecatValues, PlainAsciiTrimmedAgreesWithTestThenTrim) {
  for (std::size_t n = 0; n <= 40; ++n) {
    for (std::size_t text = 0; text <= n; ++text) {
      std::string base = std::string(text, 'x') + std::string(n - text, ' ');
      std::vector<std::string> cases = {base};
      for (std::size_t at = 0; at < n; ++at) {
        for (char b : {' ', 'y', '\0', '\x80', '\xff', '\x7f', '\t'}) {
          std::string s = base;
          s[at] = b;
          cases.push_back(s);
        }
      }
      for (const std::string& s : cases) {
        SCOPED_TRACE(testing::PrintToString(s));
        std::size_t trimmed = s.size();
        while (trimmed > 0 && s[trimmed - 1] == ' ') --trimmed;
        std::size_t expected = PlainAscii(s.data(), s.size()) ? trimmed : kNotPlain;
        ASSERT_EQ(PlainAsciiTrimmed(s.data(), s.size()), expected);
      }
    }
  }
}

TEST(TablecatValues, StoredDatesFastRouteAgreesWithTheGeneralOne) {
  std::vector<std::string> stored;
  for (int y : {1, 1899, 1900, 1999, 2000, 2024, 9999}) {
    for (int m = 0; m <= 13; ++m) {
      for (int d = 0; d <= 32; ++d) {
        char s[16];
        std::snprintf(s, sizeof s, "%04d%02d%02d", y, m, d);
        stored.push_back(s);
      }
    }
  }
  for (std::size_t at = 0; at < 8; ++at) {
    for (int b = 0; b < 256; ++b) {
      std::string s = "20240229";
      s[at] = static_cast<char>(b);
      stored.push_back(s);
    }
  }
  stored.push_back("        ");
  stored.push_back(std::string(8, '\0'));
  for (const std::string& s : stored) {
    SCOPED_TRACE(testing::PrintToString(s));
    int y1 = 0, m1 = 0, d1 = 0, y2 = 0, m2 = 0, d2 = 0;
    NumberForm fast = ReadDbfDate(s.data(), s.size(), &y1, &m1, &d1);
    ASSERT_EQ(fast, ReadDbfDateGeneral(s.data(), s.size(), &y2, &m2, &d2));
    EXPECT_EQ(std::tie(y1, m1, d1), std::tie(y2, m2, d2));
  }
}

// A date written from its stored digits reads as the one written from its
// parts.
TEST(TablecatValues, DateTextFromStoredDigitsAsFromItsParts) {
  for (const char* digits : {"00010101", "19880314", "20000229", "99991231"}) {
    SCOPED_TRACE(digits);
    Value parts;
    parts.kind = ValueKind::kDate;
    ASSERT_EQ(ReadDbfDate(digits, 8, &parts.year, &parts.month, &parts.day), NumberForm::kNumber);
    Value stored = parts;
    stored.text = digits;
    char a[kMostScalarText], b[kMostScalarText];
    std::size_t na = ScalarText(parts, a), nb = ScalarText(stored, b);
    EXPECT_EQ(std::string(a, na), std::string(b, nb));
    EXPECT_EQ(nb, 10u);
  }
}

TEST(TablecatValues, SingleByteCodePagesDecodeEveryHighByte) {
  static const struct {
    const char* codepage;
    unsigned char byte;
    const char* utf8;  // U+FFFD where the code page defines no character
    bool undefined;
  } cases[] = {
      {"cp437", 0x80, "\xC3\x87", false},      {"cp437", 0xE1, "\xC3\x9F", false},
      {"cp437", 0xFF, "\xC2\xA0", false},      {"cp850", 0x9B, "\xC3\xB8", false},
      {"cp1252", 0x80, "\xE2\x82\xAC", false}, {"cp1252", 0x81, "\xEF\xBF\xBD", true},
      {"cp1252", 0xFF, "\xC3\xBF", false},     {"cp866", 0x80, "\xD0\x90", false},
      {"latin1", 0xE9, "\xC3\xA9", false},     {"utf-8", 0xE9, "\xEF\xBF\xBD", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.codepage) + " " + std::to_string(c.byte));
    auto decoder = TextDecoder::Make(c.codepage);
    ASSERT_NE(decoder, nullptr);
    std::string in = std::string("a") + static_cast<char>(c.byte) + "b";
    char out[32];
    std::uint64_t undefined = 0;
    std::size_t len = decoder->Decode(in.data(), in.size(), out, &undefined);
    EXPECT_EQ(std::string(out, len), std::string("a") + c.utf8 + "b");
    EXPECT_EQ(undefined, c.undefined ? 1u : 0u);
  }
  // Every high byte of cp437 is a character: 128 of them, none undefined.
  auto cp437 = TextDecoder::Make("cp437");
  std::string high;
  for (int b = 0x80; b <= 0xFF; ++b) high += static_cast<char>(b);
  std::string out(TextDecoder::DecodedRoom(high.size()), '\0');
  std::uint64_t undefined = 0;
  out.resize(cp437->Decode(high.data(), high.size(), out.data(), &undefined));
  EXPECT_EQ(undefined, 0u);
  std::size_t chars = 0;
  for (unsigned char c : out) chars += (c & 0xC0) != 0x80;
  EXPECT_EQ(chars, 128u);
  EXPECT_EQ(TextDecoder::Make("no-such-code-page"), nullptr);
}

TEST(TablecatValues, MultibyteCodePagesGoThroughIconv) {
  auto cp932 = TextDecoder::Make("cp932");
  ASSERT_NE(cp932, nullptr);
  // "日本" in Shift-JIS, then a lead byte with nothing after it.
  std::string in = "\x93\xfa\x96\x7b\x82";
  char out[64];
  std::uint64_t undefined = 0;
  std::size_t len = cp932->Decode(in.data(), in.size(), out, &undefined);
  EXPECT_EQ(std::string(out, len), "\xE6\x97\xA5\xE6\x9C\xAC\xEF\xBF\xBD");
  EXPECT_EQ(undefined, 1u);
}

// cp1255 and cp1258 hold a character back in case a combining mark
// follows: the last one of a value must still come out, and a letter with
// its mark comes out as the one composed character.
TEST(TablecatValues, CombiningCodePagesKeepTheLastCharacterAndCompose) {
  static const struct {
    const char* codepage;
    const char* in;
    const char* utf8;
  } cases[] = {
      {"cp1255", "plain", "plain"},
      {"cp1255", "\xe0", "\xD7\x90"},                         // alef
      {"cp1255", "\xf9\xd1", "\xEF\xAC\xAA"},                 // shin with shin dot, composed
      {"cp1255", "a\xf9\xd1" "b\xe0", "a\xEF\xAC\xAA" "b\xD7\x90"},
      {"cp1258", "plain", "plain"},
      {"cp1258", "a\xec", "\xC3\xA1"},                         // a with a combining acute
      {"cp1258", "\xecx", "\xCC\x81x"},                        // a mark with nothing before it
      {"cp1258", "A\xde\x81", "\xC3\x83\xEF\xBF\xBD"},       // then a byte cp1258 leaves undefined
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.codepage) + " " + c.in);
    auto decoder = TextDecoder::Make(c.codepage);
    ASSERT_NE(decoder, nullptr);
    std::string in = c.in;
    std::string out(TextDecoder::DecodedRoom(in.size()), '\0');
    std::uint64_t undefined = 0;
    out.resize(decoder->Decode(in.data(), in.size(), out.data(), &undefined));
    EXPECT_EQ(out, c.utf8);
    EXPECT_EQ(undefined, std::string(c.utf8).find("\xEF\xBF\xBD") != std::string::npos ? 1u : 0u);
    EXPECT_EQ(decoder->DecodeOnce("N", 1), "N");  // a one-letter field name
  }
  // Every pair of defined bytes comes out as iconv itself gives it, so the
  // table takes only values that nothing composes.
  for (const char* codepage : {"cp1255", "cp1258"}) {
    SCOPED_TRACE(codepage);
    auto decoder = TextDecoder::Make(codepage);
    iconv_t cd = iconv_open("UTF-8", codepage);
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    int differ = 0;
    for (int pair = 0; pair < 65536; ++pair) {
      char in[2] = {static_cast<char>(pair >> 8), static_cast<char>(pair & 0xFF)};
      char want[16], got[16];
      char* src = in;
      char* dst = want;
      std::size_t left = 2, room = sizeof want;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &src, &left, &dst, &room) == static_cast<std::size_t>(-1)) continue;  // an undefined byte
      iconv(cd, nullptr, nullptr, &dst, &room);
      std::uint64_t undefined = 0;
      std::size_t len = decoder->Decode(in, 2, got, &undefined);
      differ += std::string(got, len) != std::string(want, static_cast<std::size_t>(dst - want));
    }
    iconv_close(cd);
    EXPECT_EQ(differ, 0);
  }
}

// What the survey of a table's text makes of one text: ASCII, UTF-8, or
// neither. The ASCII before a byte above 0x7F is long enough in some cases
// to go through the sixteen- and eight-byte steps.
TEST(TablecatValues, TextSurveyTellsAsciiUtf8AndNeither) {
  enum Form { kAscii, kUtf8, kNeither };
  const std::string pad20(20, 'a'), pad9(9, 'a');
  static const struct {
    const char* what;
    std::string text;
    bool filled;
    Form form;
  } cases[] = {
      {"ascii", "plain text, NUL and all", false, kAscii},
      {"two bytes", "caf\xC3\xA9", false, kUtf8},
      {"three and four bytes", "\xE2\x82\xAC \xF0\x9F\x98\x80", false, kUtf8},
      {"after sixteen ascii", pad20 + "\xC3\xA9", false, kUtf8},
      {"bad after sixteen ascii", pad20 + "\xE9", false, kNeither},
      {"bad after eight ascii", pad9 + "\xE9", false, kNeither},
      {"cp1252", "caf\xE9", false, kNeither},
      {"lone continuation", "\x80", false, kNeither},
      {"overlong two bytes", "\xC0\xAF", false, kNeither},
      {"overlong three bytes", "\xE0\x80\xAF", false, kNeither},
      {"overlong four bytes", "\xF0\x80\x80\xAF", false, kNeither},
      {"surrogate", "\xED\xA0\x80", false, kNeither},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false, kNeither},
      {"F5 starts nothing", "\xF5\x80\x80\x80", false, kNeither},
      {"cut by the field's end", "ab\xE2\x82", true, kUtf8},
      {"cut by the field's end after one byte", "ab\xF0", true, kUtf8},
      {"cut where the field goes on", "ab\xE2\x82", false, kNeither},
      {"cut, then a blank", "ab\xE2 ", true, kNeither},
      {"after a NUL nothing counts", std::string("ab\0\xE9", 4), true, kAscii},
      {"a NUL inside a character", std::string("\xC3\0", 2), true, kNeither},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TextSurvey survey;
    survey.Look(c.text.data(), c.text.size(), c.filled);
    EXPECT_EQ(survey.Ascii(), c.form == kAscii);
    EXPECT_EQ(survey.Utf8(), c.form != kNeither);
    EXPECT_EQ(survey.Known(), c.form == kNeither);
  }
  // Text that is not UTF-8 decides for all the text after it.
  TextSurvey survey;
  survey.Look("\xE9", 1, false);
  survey.Look("\xC3\xA9", 2, false);
  EXPECT_FALSE(survey.Utf8());
}

TEST(TablecatValues, CodePageNamesAndLanguageDrivers) {
  EXPECT_EQ(NormalCodePageName(" 1252\r\n"), "cp1252");
  EXPECT_EQ(NormalCodePageName("UTF-8\n"), "utf-8");
  EXPECT_EQ(NormalCodePageName("ANSI 1251"), "cp1251");
  EXPECT_EQ(NormalCodePageName("CP850"), "cp850");
  static const struct {
    std::uint8_t ldid;
    const char* codepage;
  } drivers[] = {{0x01, "cp437"}, {0x02, "cp850"}, {0x03, "cp1252"}, {0x57, "cp1252"}, {0x64, "cp852"},
                 {0x65, "cp866"}, {0x66, "cp865"}, {0x67, "cp861"},  {0x6a, "cp737"},  {0x6b, "cp857"},
                 {0xc8, "cp1250"}, {0xc9, "cp1251"}, {0xca, "cp1254"}, {0xcb, "cp1253"}, {0x7b, "cp932"}};
  for (const auto& d : drivers) {
    SCOPED_TRACE(d.ldid);
    ASSERT_NE(LanguageDriverCodePage(d.ldid), nullptr);
    EXPECT_STREQ(LanguageDriverCodePage(d.ldid), d.codepage);
  }
  EXPECT_EQ(LanguageDriverCodePage(0x00), nullptr);
}

TEST(TablecatValues, RepeatedAndEmptyNames) {
  // A suffix or a made-up name never takes a later field's own name.
  std::vector<Column> cols(7);
  const char* names[] = {"NAME", "name", "", "NAME_2", "Name", "", "field_6"};
  for (std::size_t i = 0; i < cols.size(); ++i) cols[i].name = names[i];
  MakeNamesUnique(cols);
  EXPECT_EQ(cols[0].name, "NAME");
  EXPECT_EQ(cols[1].name, "name_3");
  EXPECT_EQ(cols[2].name, "field_3");
  EXPECT_EQ(cols[3].name, "NAME_2");
  EXPECT_EQ(cols[4].name, "Name_4");
  EXPECT_EQ(cols[5].name, "field_6_2");
  EXPECT_EQ(cols[6].name, "field_6");
}

TEST(TablecatValues, TablesAreRecognisedByTheirBytes) {
  DbfSpec dbf;
  dbf.fields = {{"NAME", 'C', 10, 0}};
  dbf.records = {{{"x"}}};
  std::string dbfBytes = BuildDbf(dbf);
  std::string dbBytes = BuildPxTable(PxCust());
  std::string keyed = BuildPxTable(PxCust(1));
  std::string text = "NAME,CITY\nAcme,Springfield\n";
  std::string dbase7 = dbfBytes;
  dbase7[0] = 0x04;  // dBase 7: another header layout
  auto kind = [](const std::string& b) {
    return RecogniseTable(reinterpret_cast<const unsigned char*>(b.data()), b.size(), b.size());
  };
  EXPECT_EQ(kind(dbfBytes), TableKind::kDbf);
  EXPECT_EQ(kind(dbBytes), TableKind::kDb);
  EXPECT_EQ(kind(keyed), TableKind::kDb);
  EXPECT_EQ(kind(text), TableKind::kNone);
  EXPECT_EQ(kind(dbase7), TableKind::kNone);
  EXPECT_EQ(kind(""), TableKind::kNone);
  EXPECT_EQ(kind(BuildPxIndex(PxCust(1))), TableKind::kNone);  // a primary index is no table
}
