// tablecat: what a workbook's cells and sheets can hold. Owns the rules
// the xlsx writer follows that do not need its library: sheet names, the
// day numbers of dates, which numbers a cell keeps exactly, and where a
// text too long for a cell is cut. Calls only the C++ library; called by
// the xlsx writer (and its tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The most characters of a sheet name and of a cell's text, counted as
// the spreadsheet counts them (UTF-16 units), and the rows of a sheet.
inline constexpr std::size_t kSheetNameMost = 31;
inline constexpr std::size_t kCellTextMost = 32767;
inline constexpr std::uint32_t kSheetRows = 1048576;

// The name of part `part` (1 for the first sheet, 2 for "NAME (2)" ...)
// of table `table`: characters a sheet name cannot hold ([]:*?/\) and an
// apostrophe at either end become '_', then the name is cut to fit 31
// characters with its suffix, never inside a character.
std::string SheetName(std::string_view table, unsigned part);

// The spreadsheet's day number of a date (1 January 1900 is day 1, with
// the year 1900 taken as a leap year as the spreadsheet takes it), or -1
// for a date before 1 March 1900, below which those numbers are not the
// real calendar's.
std::int64_t SheetDay(int year, int month, int day);

// The significant digits of a number's text ("-0.00120" has 2, "1.5E+03"
// has 2, "12345678901234567" has 17): a cell keeps 15, so a number of
// more is written as the text of its digits.
int SignificantDigits(std::string_view number);
inline constexpr int kCellDigitsMost = 15;

// How many bytes of UTF-8 `text` fit a cell: all of them, or the longest
// start of at most kCellTextMost characters that ends between characters.
std::size_t CellTextFit(std::string_view text);

// A spreadsheet reads "_xHHHH_" (H a hex digit) in a text as the
// character HHHH, the form in which control characters are written; a
// text that holds those seven characters itself has its '_' written as
// "_x005F_", so that it reads back as it is.
void KeepUnderscores(std::string* text);
