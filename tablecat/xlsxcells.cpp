// Sheet names, day numbers, exact numbers and the cell's length.
#include "tablecat/xlsxcells.h"

namespace {

bool Continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// UTF-16 units of the character that starts with byte c: two for the
// four-byte sequences beyond the first plane.
std::size_t Units(char c) { return static_cast<unsigned char>(c) >= 0xF0 ? 2 : 1; }

// The bytes of the longest start of `s` of at most `most` characters.
std::size_t FitUnits(std::string_view s, std::size_t most) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (Continues(s[i])) continue;
    units += Units(s[i]);
    if (units > most) return i;
  }
  return s.size();
}

// Days from 1 January 1970 of a date of the proleptic Gregorian calendar.
std::int64_t CivilDays(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

std::string SheetName(std::string_view table, unsigned part) {
  std::string name(table.empty() ? std::string_view("table") : table);
  for (char& c : name) {
    switch (c) {
      case '[': case ']': case ':': case '*': case '?': case '/': case '\\': c = '_'; break;
      default: break;
    }
  }
  std::string suffix = part > 1 ? " (" + std::to_string(part) + ")" : "";
  name.resize(FitUnits(name, kSheetNameMost - suffix.size()));
  if (name.front() == '\'') name.front() = '_';
  if (name.back() == '\'') name.back() = '_';
  return name + suffix;
}

std::int64_t SheetDay(int year, int month, int day) {
  if (year < 1900 || (year == 1900 && month < 3)) return -1;
  // Day 60 is the 29 February 1900 that never was; from 1 March on the
  // numbers count from 30 December 1899.
  return CivilDays(year, month, day) - CivilDays(1899, 12, 30);
}

int SignificantDigits(std::string_view number) {
  int first = -1, last = -1, at = 0;
  for (char c : number) {
    if (c == 'e' || c == 'E') break;
    if (c < '0' || c > '9') continue;
    if (c != '0') {
      if (first < 0) first = at;
      last = at;
    }
    ++at;
  }
  return first < 0 ? 0 : last - first + 1;
}

std::size_t CellTextFit(std::string_view text) {
  // No more characters than bytes: a short text needs no count.
  if (text.size() <= kCellTextMost) return text.size();
  return FitUnits(text, kCellTextMost);
}

namespace {

bool Hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool EscapeAt(const std::string& s, std::size_t i) {
  return i + 7 <= s.size() && s[i] == '_' && s[i + 1] == 'x' && Hex(s[i + 2]) && Hex(s[i + 3]) && Hex(s[i + 4]) &&
         Hex(s[i + 5]) && s[i + 6] == '_';
}

}  // namespace

void KeepUnderscores(std::string* text) {
  // Nearly every text has no "_x" at all: it is left as it is.
  std::size_t i = text->find("_x");
  for (; i != std::string::npos; i = text->find("_x", i + 1)) {
    if (!EscapeAt(*text, i)) continue;
    text->insert(i + 1, "x005F_");
    i += 6;
  }
}
