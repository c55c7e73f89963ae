// Calendar arithmetic: known dates both ways, the cycle ends where the day
// counting is most easily wrong, every day of years 1 to 9999 against the
// fixture writer's independent count, and date validation.
#include "engine/records/dates.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "engine/core/px.h"
#include "engine/core/state.h"
#include "tests/support/pxwriter.h"

namespace {

// The year comes first here, while DATOLO, CHKDATE and LOTODA take month, day, year, so the tests
// pass the members by name.
struct Ymd {
  int y, m, d;
};

std::string Name(const Ymd& v) { return std::to_string(v.m) + "/" + std::to_string(v.d) + "/" + std::to_string(v.y); }

TEST(Dates, LeapYears) {
  // The century years decide this: 100, 1900 and 2100 divide by 100 but not by 400 and are common,
  // while 400 and 2000 are leap.
  static const struct {
    int year;
    bool leap;
  } cases[] = {{1, false}, {4, true}, {100, false}, {400, true}, {1900, false},
               {1996, true}, {1999, false}, {2000, true}, {2100, false}, {9996, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.year);
    EXPECT_EQ(ISLEAP(c.year), c.leap);
  }
}

TEST(Dates, KnownDaysBothWays) {
  // Day 36524 is 100 * 365 + 24, the end of a century whose last year is common. Day 146097 ends
  // the 400 years, whose last year is leap, so 146096 is still 30 December. Days 693654 and 693655
  // take 1900 from 28 February straight to 1 March.
  static const struct {
    std::int32_t day;
    Ymd date;
  } cases[] = {
      {1, {1, 1, 1}},           {365, {1, 12, 31}},        {366, {2, 1, 1}},          {1461, {4, 12, 31}},
      {36524, {100, 12, 31}},   {146096, {400, 12, 30}},   {146097, {400, 12, 31}},   {146098, {401, 1, 1}},
      {693596, {1900, 1, 1}},   {693654, {1900, 2, 28}},   {693655, {1900, 3, 1}},    {727658, {1993, 4, 5}},
      {730179, {2000, 2, 29}},  {730485, {2000, 12, 31}},  {3652059, {9999, 12, 31}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Name(c.date));
    EXPECT_EQ(DATOLO(c.date.m, c.date.d, c.date.y), c.day);
    std::int16_t m = 0, d = 0;
    std::int32_t y = 0;
    LOTODA(&m, &d, &y, c.day);
    EXPECT_EQ(m, c.date.m);
    EXPECT_EQ(d, c.date.d);
    EXPECT_EQ(y, c.date.y);
  }
}

TEST(Dates, TheDayAfterYear9999) {
  std::int16_t m = 0, d = 0;
  std::int32_t y = 0;
  // LOTODA does not stop at year 9999; the refusal of this day comes from PXDATEDECODE, as the
  // Decode test shows.
  LOTODA(&m, &d, &y, 3652060);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(y, 10000);
}

TEST(Dates, EveryDayOfTheValidYears) {
  std::int32_t day = 1;
  for (int y = 1; y <= 9999; ++y) {
    for (int m = 1; m <= 12; ++m) {
      // CHKDATE alone ends each month, so a wrong month length there would put day out of step
      // with PxDayNumber from the next month on.
      for (int d = 1; CHKDATE(m, d, y); ++d, ++day) {
        ASSERT_EQ(PxDayNumber(y, m, d), day) << Name({y, m, d});
        ASSERT_EQ(DATOLO(m, d, y), day) << Name({y, m, d});
        std::int16_t lm = 0, ld = 0;
        std::int32_t ly = 0;
        LOTODA(&lm, &ld, &ly, day);
        ASSERT_TRUE(lm == m && ld == d && ly == y) << day << " gave " << Name({ly, lm, ld});
      }
    }
  }
  // The loop leaves day one past 31 December 9999.
  EXPECT_EQ(day - 1, 3652059);
}

// Every day of the valid years and four hundred years beyond, and the
// largest day numbers, decoded as the cycles and a walk through the month
// lengths give them; and the general way agrees over the valid years too.
TEST(Dates, EveryDayAsTheMonthWalkGivesIt) {
  auto walk = [](std::int32_t d, std::int16_t* month, std::int16_t* day, std::int32_t* year) {
    // Splits the day number into cycles of 400, 100, 4 and 1 years. For 727658, m1 is 143270, m2
    // is 33698, and q and r are both 95, so the year is 1600 + 300 + 92 + 0 + 1 = 1993 and day 95
    // of it is 5 April.
    std::int32_t m1 = d % 146097, m2 = m1 % 36524, q = m2 % 1461, r = q % 365;
    std::int32_t y = 400 * (d / 146097) + 100 * (m1 / 36524) + 4 * (m2 / 1461) + q / 365 + 1;
    // A remainder of 0 is the last day counted by a cycle, and the quotients have already moved on
    // to the next year. The year's length depends on which cycle ended: day 36524 has m1 left over
    // and gives day 365 of year 100, while 146097 leaves nothing and gives day 366 of year 400.
    if (r == 0) {
      y -= 1;
      r = q != 0 ? 365 : m2 != 0 ? 366 : m1 != 0 ? 365 : 366;
    }
    std::int32_t m = 1;
    // DAYTAB is read as twelve common-year lengths followed by twelve leap-year ones. The test is
    // strict, so a remainder equal to the month's length stays as its last day.
    while (m < 12 && DAYTAB[static_cast<std::size_t>((ISLEAP(y) ? 12 : 0) + m - 1)] < r)
      r -= DAYTAB[static_cast<std::size_t>((ISLEAP(y) ? 12 : 0) + m++ - 1)];
    *month = static_cast<std::int16_t>(m);
    *day = static_cast<std::int16_t>(r);
    *year = y;
  };
  // Three decodings must agree: LOTODA, LOTODACYCLES and the walk above.
  auto same = [&walk](std::int32_t d) {
    std::int16_t m = 0, dd = 0, wm = 0, wd = 0;
    std::int32_t y = 0, wy = 0;
    LOTODA(&m, &dd, &y, d);
    walk(d, &wm, &wd, &wy);
    std::int16_t cm = 0, cd = 0;
    std::int32_t cy = 0;
    LOTODACYCLES(&cm, &cd, &cy, d);
    return m == wm && dd == wd && y == wy && cm == wm && cd == wd && cy == wy;
  };
  for (std::int32_t d = 1; d < 3652060 + 146097; ++d) ASSERT_TRUE(same(d)) << d;
  // Counting down from the top covers one full 400-year cycle without stepping past INT32_MAX,
  // which would overflow.
  for (std::int32_t d = INT32_MAX; d > INT32_MAX - 146097; --d) ASSERT_TRUE(same(d)) << d;
}

TEST(Dates, Validation) {
  static const struct {
    Ymd date;
    bool valid;
  } cases[] = {
      {{1900, 2, 29}, false}, {{2000, 2, 29}, true},  {{1999, 2, 29}, false}, {{2000, 2, 30}, false},
      {{2000, 4, 31}, false}, {{2000, 4, 30}, true},  {{2000, 0, 1}, false},  {{2000, 13, 1}, false},
      {{2000, 1, 0}, false},  {{2000, 1, 32}, false}, {{2000, 1, -1}, false}, {{0, 1, 1}, false},
      {{-1, 1, 1}, false},    {{1, 1, 1}, true},      {{9999, 12, 31}, true}, {{10000, 1, 1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Name(c.date));
    EXPECT_EQ(CHKDATE(c.date.m, c.date.d, c.date.y), c.valid);
  }
}

// The public conversions, with the engine marked running.
class PublicDates : public ::testing::Test {
 protected:
  // The state is set directly, without starting an engine. TearDown resets it even after a test
  // that changed it, so no later test inherits a running state.
  void SetUp() override { ISAM_STATE = ISAM_RUNNING; }
  void TearDown() override { ISAM_STATE = ISAM_NOTSTARTED; }
};

TEST_F(PublicDates, Decode) {
  static const struct {
    DATE day;
    PXCODE code;
    Ymd written;  // {-7, -7, -7}: nothing written
  } cases[] = {
      {1, 0, {1, 1, 1}},
      {693596, 0, {1900, 1, 1}},
      {693654, 0, {1900, 2, 28}},
      {693655, 0, {1900, 3, 1}},
      {730179, 0, {2000, 2, 29}},
      {3652059, 0, {9999, 12, 31}},
      {3652060, PXERR_INVALIDDATE, {10000, 1, 1}},  // written, then refused
      {0, PXERR_INVALIDDATE, {-7, -7, -7}},
      {-1, PXERR_INVALIDDATE, {-7, -7, -7}},
      {std::numeric_limits<DATE>::min(), PXERR_INVALIDDATE, {-7, -7, -7}},  // the blank date
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day);
    // The marker -7 is no part of a valid date, so a variable still holding it was not written.
    PXINT16 m = -7, d = -7, y = -7;
    EXPECT_EQ(PXDATEDECODE(c.day, &m, &d, &y), c.code);
    EXPECT_EQ(m, c.written.m);
    EXPECT_EQ(d, c.written.d);
    EXPECT_EQ(y, c.written.y);
  }
}

TEST_F(PublicDates, DecodeOfTheLargestDayKeepsTheYearsLow16Bits) {
  std::int16_t lm = 0, ld = 0;
  std::int32_t ly = 0;
  const DATE last = std::numeric_limits<DATE>::max();
  LOTODA(&lm, &ld, &ly, last);
  // Makes sure the year really does not fit in 16 bits; otherwise the comparison at the end would
  // prove nothing about the cut.
  ASSERT_GT(ly, 65535);
  PXINT16 m = 0, d = 0, y = 0;
  EXPECT_EQ(PXDATEDECODE(last, &m, &d, &y), PXERR_INVALIDDATE);
  EXPECT_EQ(m, lm);
  EXPECT_EQ(d, ld);
  // Both sides are compared unsigned, because the kept 16 bits may read as a negative PXINT16.
  EXPECT_EQ(static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(ly & 0xFFFF));
}

TEST_F(PublicDates, Encode) {
  // The century is added for years 0 to 99 only: 1 is encoded as 1901 and 99 as 1999, while 100
  // stays the year 100 and -1 is refused.
  static const struct {
    Ymd date;  // as passed: years 0 to 99 mean 1900 to 1999
    PXCODE code;
    DATE day;  // -7: nothing written
  } cases[] = {
      {{2000, 2, 29}, 0, 730179},
      {{1900, 2, 29}, PXERR_INVALIDDATE, -7},
      {{93, 4, 5}, 0, 727658},
      {{99, 12, 31}, 0, PxDayNumber(1999, 12, 31)},
      {{0, 1, 1}, 0, 693596},
      {{100, 1, 1}, 0, PxDayNumber(100, 1, 1)},
      {{1, 1, 1}, 0, PxDayNumber(1901, 1, 1)},
      {{9999, 12, 31}, 0, 3652059},
      {{10000, 1, 1}, PXERR_INVALIDDATE, -7},
      {{-1, 1, 1}, PXERR_INVALIDDATE, -7},
      {{2000, 13, 1}, PXERR_INVALIDDATE, -7},
      {{2000, 0, 1}, PXERR_INVALIDDATE, -7},
      {{2000, 4, 31}, PXERR_INVALIDDATE, -7},
      {{2000, 1, 0}, PXERR_INVALIDDATE, -7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Name(c.date));
    DATE d = -7;
    EXPECT_EQ(PXDATEENCODE(static_cast<PXINT16>(c.date.m), static_cast<PXINT16>(c.date.d),
                           static_cast<PXINT16>(c.date.y), &d),
              c.code);
    EXPECT_EQ(d, c.day);
  }
}

TEST_F(PublicDates, RefusedWhenTheEngineIsNotRunningOrAnAddressIsMissing) {
  static const struct {
    std::int16_t state;
    PXCODE code;
  } cases[] = {{ISAM_NOTSTARTED, PXERR_NOTINITIALIZED}, {ISAM_HALTED, PXERR_PREVIOUSFATAL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    ISAM_STATE = c.state;
    PXINT16 m = -7, d = -7, y = -7;
    DATE day = -7;
    EXPECT_EQ(PXDATEDECODE(693596, &m, &d, &y), c.code);
    EXPECT_EQ(PXDATEENCODE(1, 1, 1900, &day), c.code);
    // Both calls must refuse before they store anything.
    EXPECT_TRUE(m == -7 && d == -7 && y == -7 && day == -7);
  }
  ISAM_STATE = ISAM_RUNNING;
  PXINT16 m = -7, d = -7;
  // Only the year's address is missing, yet month and day must stay unwritten too, so the
  // addresses have to be checked before the first store.
  EXPECT_EQ(PXDATEDECODE(693596, &m, &d, nullptr), PXERR_INVALIDARG);
  EXPECT_TRUE(m == -7 && d == -7);
  EXPECT_EQ(PXDATEENCODE(1, 1, 1900, nullptr), PXERR_INVALIDARG);
  // A refusal does not linger: the next call starts clean.
  PXINT16 y = -7;
  EXPECT_EQ(PXDATEDECODE(693596, &m, &d, &y), 0);
  EXPECT_EQ(y, 1900);
}

}  // namespace
