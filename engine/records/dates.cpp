#include "engine/records/dates.h"

#include "engine/core/errors.h"
#include "engine/core/frame.h"
#include "engine/core/px.h"

const std::array<std::uint8_t, 24> DAYTAB = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31,
                                             31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

namespace {

// Days of the year before each month, and the year's length: the running
// sums of DAYTAB's two rows.
constexpr std::array<std::array<std::uint16_t, 13>, 2> kDaysBefore = {{
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
}};

std::uint8_t MonthLength(std::int32_t month, std::int32_t year) {
  return DAYTAB[static_cast<std::size_t>((ISLEAP(year) ? 12 : 0) + month - 1)];
}

// Stores the code of a light call that stops, and hands it back.
PXCODE Refuse(PXCODE code) {
  SETPXERROR(code);
  return PX_ERROR_CODE;
}

}  // namespace

// A multiple of 100 is one of 400 exactly when it is one of 16 (400 is 16
// times 25), and a multiple of 4 or 16 shows in its low bits, negative
// years too.
bool ISLEAP(std::int32_t year) { return (year & 3) == 0 && (year % 100 != 0 || (year & 15) == 0); }

bool CHKDATE(std::int32_t month, std::int32_t day, std::int32_t year) {
  if (month < 1 || month > 12 || year < 1 || year > 9999) return false;
  return day >= 1 && day <= MonthLength(month, year);
}

std::int32_t DATOLO(std::int32_t month, std::int32_t day, std::int32_t year) {
  std::int32_t dayOfYear = day;
  for (std::int32_t m = 1; m < month && m <= 12; ++m) dayOfYear += MonthLength(m, year);
  std::int32_t c = year - 1;
  return dayOfYear + 365 * c + c / 4 - c / 100 + c / 400;
}

namespace {

// The last day of year 9999.
constexpr std::int32_t LASTVALIDDAY = 3652059;

// The dates of years 1 to 9999 in a calendar whose years begin on 1 March,
// where February comes last and every other month has a fixed place: the
// century, the year and then month and day each come from one
// multiplication by a constant, no search through the month lengths. Day
// 1 (1 January of year 1) lies 306 days after 1 March of year 0; January
// and February belong to the March year before.
void MarchYearDate(std::uint32_t dayNumber, std::int16_t* month, std::int16_t* day, std::int32_t* year) {
  std::uint32_t n = 4 * (dayNumber + 305) + 3;
  std::uint32_t century = n / 146097;
  std::uint32_t inCentury = 4 * (n % 146097 / 4) + 3;
  std::uint64_t scaled = std::uint64_t{2939745} * inCentury;
  auto yearOfCentury = static_cast<std::uint32_t>(scaled >> 32);
  std::uint32_t dayOfYear = static_cast<std::uint32_t>(scaled) / 2939745 / 4;  // from 1 March
  std::uint32_t md = 2141 * dayOfYear + 197913;
  std::uint32_t m = md >> 16;  // 3 (March) to 14 (February)
  bool nextYear = dayOfYear >= 306;
  *month = static_cast<std::int16_t>(nextYear ? m - 12 : m);
  *day = static_cast<std::int16_t>((md & 0xFFFFu) / 2141 + 1);
  *year = static_cast<std::int32_t>(100 * century + yearOfCentury + (nextYear ? 1 : 0));
}

}  // namespace

void LOTODA(std::int16_t* month, std::int16_t* day, std::int32_t* year, std::int32_t dayNumber) {
  if (dayNumber >= 1 && dayNumber <= LASTVALIDDAY) [[likely]] {
    MarchYearDate(static_cast<std::uint32_t>(dayNumber), month, day, year);
    return;
  }
  LOTODACYCLES(month, day, year, dayNumber);
}

void LOTODACYCLES(std::int16_t* month, std::int16_t* day, std::int32_t* year, std::int32_t dayNumber) {
  // Peel off whole 400-, 100-, 4- and 1-year cycles; a remainder of 0 is the
  // last day of the year before, whose length depends on the cycle it ends.
  // A day number of 1 or more: the cycles are counted without sign.
  auto d = static_cast<std::uint32_t>(dayNumber);
  std::uint32_t m1 = d % 146097;
  std::uint32_t m2 = m1 % 36524;
  std::uint32_t q = m2 % 1461;
  auto r = static_cast<std::int32_t>(q % 365);
  auto y = static_cast<std::int32_t>(400 * (d / 146097) + 100 * (m1 / 36524) + 4 * (m2 / 1461) + q / 365 + 1);
  if (r == 0) {
    y -= 1;
    r = q != 0 ? 365 : m2 != 0 ? 366 : m1 != 0 ? 365 : 366;
  }
  // No month is longer than 31 days, so r / 31 falls at most one month
  // short of the month r lies in.
  const std::array<std::uint16_t, 13>& before = kDaysBefore[ISLEAP(y) ? 1 : 0];
  std::int32_t m = (r - 1) / 31;
  if (m < 11 && r > before[static_cast<std::size_t>(m + 1)]) ++m;
  *month = static_cast<std::int16_t>(m + 1);
  *day = static_cast<std::int16_t>(r - before[static_cast<std::size_t>(m)]);
  *year = y;
}

// Light calls: no frame, nothing raised. A failure leaves the caller's
// variables untouched, except for a year past 9999, whose date has been
// written before the 73. A null address is refused with 33.
PXCODE PXDATEDECODE(DATE d, PXINT16* month, PXINT16* day, PXINT16* year) {
  if (!ISVALPXSTATE()) return PX_ERROR_CODE;
  if (month == nullptr || day == nullptr || year == nullptr) return Refuse(PXERR_INVALIDARG);
  if (d <= 0) return Refuse(PXERR_INVALIDDATE);
  std::int16_t m = 0, dd = 0;
  std::int32_t y = 0;
  LOTODA(&m, &dd, &y, d);
  *month = m;
  *day = dd;
  *year = static_cast<PXINT16>(y);  // the low 16 bits
  if (y > 9999) SETPXERROR(PXERR_INVALIDDATE);
  return PX_ERROR_CODE;
}

PXCODE PXDATEENCODE(PXINT16 month, PXINT16 day, PXINT16 year, DATE* d) {
  if (!ISVALPXSTATE()) return PX_ERROR_CODE;
  if (d == nullptr) return Refuse(PXERR_INVALIDARG);
  std::int32_t fullYear = (year >= 0 && year <= 99) ? year + 1900 : year;  // 93 is 1993
  if (!CHKDATE(month, day, fullYear)) return Refuse(PXERR_INVALIDDATE);
  *d = DATOLO(month, day, fullYear);
  return PX_ERROR_CODE;
}
