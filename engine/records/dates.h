// records/dates: day numbers and calendar dates.
//
// A date is a 32-bit day number: day 1 is 1 January of year 1 in the
// Gregorian calendar extended backwards (1 January 1900 is day 693 596,
// 31 December 9999 day 3 652 059). Valid years are 1 to 9999. The calendar
// arithmetic is pure; the public conversions PXDATEDECODE and PXDATEENCODE
// (declared in engine/core/px.h) add the engine's light state check and its
// error codes; they call the frame (light check) and errors of the core.
// Called by field access and by clients through px.h.
#pragma once

#include <array>
#include <cstdint>

// Month lengths: January to December of an ordinary year, then of a leap year.
extern const std::array<std::uint8_t, 24> DAYTAB;

// Divisible by 4, and not by 100 unless by 400.
bool ISLEAP(std::int32_t year);

// 1 when the month is 1 to 12, the year 1 to 9999 and the day within the
// month of that year.
bool CHKDATE(std::int32_t month, std::int32_t day, std::int32_t year);

// The day number of a date that CHKDATE accepts.
std::int32_t DATOLO(std::int32_t month, std::int32_t day, std::int32_t year);

// The date of a day number of 1 or more; the year can pass 9999 (the public
// decode reports that). The exact inverse of DATOLO for days 1 to 3 652 059.
void LOTODA(std::int16_t* month, std::int16_t* day, std::int32_t* year, std::int32_t dayNumber);
// LOTODA's general way, by the 400-, 100-, 4- and 1-year cycles and the
// month lengths, for every day number of 1 or more; LOTODA takes another,
// tested against this one, for the days of years 1 to 9999.
void LOTODACYCLES(std::int16_t* month, std::int16_t* day, std::int32_t* year, std::int32_t dayNumber);
