// The dBase family's stored values, one field of one record at a time.
//
// Every decoder reads only the field's own bytes (and _NullFlags'), which
// the header check put inside the record. A blank value is null; bytes that
// make no value of the field's type are kInvalid with the reason, never a
// guess.
#include <cmath>
#include <cstring>

#include "dblib/family.h"
#include "dblib/lecodec.h"

namespace {

// 2,440,588 is 1 January 1970.
constexpr std::int64_t kJulian1970 = 2440588;
// Milliseconds in 24 hours. A stored time must stay below this, so 86399999 is the last one
// accepted.
constexpr std::uint32_t kMsPerDay = 86400000u;

DBfamValue Null() { return DBfamValue(); }

// Keeps the pointer and not a copy of the text, so `why` has to outlive the value; the callers
// here pass string literals.
DBfamValue Invalid(const char* why) {
  DBfamValue v;
  v.kind = DBfamKind::kInvalid;
  v.why = why;
  return v;
}

// The value borrows `p`, which points into the record bytes, so it lasts only as long as they do.
DBfamValue Span(DBfamKind kind, const unsigned char* p, std::size_t n) {
  DBfamValue v;
  v.kind = kind;
  v.data = p;
  v.size = n;
  return v;
}

// NUL counts as blank beside the space, so a field filled with either reads as empty.
bool Blank(unsigned char c) { return c == ' ' || c == 0; }

bool AllBlank(const unsigned char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (!Blank(p[i])) return false;
  }
  return true;
}

// Bits count from the lowest bit of the first flag byte: bit 10 is bit 2 of byte 1. A field
// without such a bit (-1), or a table without _NullFlags, gives false, so its value is read as
// present and at full width.
bool BitSet(const DBfamTable* t, const unsigned char* rec, int bit) {
  if (bit < 0 || t->nullFlags < 0) return false;
  const unsigned char* flags = rec + t->fields[t->nullFlags].offset;
  return (flags[bit / 8] >> (bit % 8)) & 1;
}

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month is checked before it indexes kDays. The -1 that Digits returns for a non-digit fails
// these range checks too, so Date needs no test of its own.
bool ValidDate(int y, int m, int d) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  return d <= kDays[m - 1] + (m == 2 && LeapYear(y) ? 1 : 0);
}

// Days since 1970-01-01 to the proleptic Gregorian calendar.
void CivilFromDays(std::int64_t z, int* y, int* m, int* d) {
  // Moves day 0 to 1 March of year 0, which puts a leap day at the end of its counted year. For
  // 1970-01-01, z goes from 0 to 719468.
  z += 719468;
  // Eras are 400 years of 146097 days. Division truncates toward zero, so a negative z is lowered
  // first to round down; small stored day numbers do get here negative.
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  // Takes out the leap days so that dividing by 365 gives the year of the era, 0 to 399. For
  // 1970-01-01, doe is 135080 and yoe 369.
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, and each run of five from there has 153 days. With doy 306, mp
  // is 10, which becomes January, and the year then goes up by one to 1970.
  std::int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2 ? 1 : 0));
}

// A blank text field comes back as kText of size 0, not as null; only the null bit makes a C field
// null.
DBfamValue Text(const DBfamField& f, const unsigned char* p) {
  if (f.binary) return Span(DBfamKind::kBytes, p, f.width);
  // The NUL cut comes before the blank trimming, so blanks in front of a NUL go as well: "AB", two
  // blanks and a NUL give size 2.
  const void* nul = std::memchr(p, 0, f.width);
  std::size_t n = nul ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - p) : f.width;
  while (n > 0 && p[n - 1] == ' ') --n;
  return Span(DBfamKind::kText, p, n);
}

DBfamValue VarLength(const DBfamTable* t, const DBfamField& f, const unsigned char* rec) {
  const unsigned char* p = rec + f.offset;
  std::size_t n = f.width;
  // With the bit set, the last byte holds the length and is no data itself, so the length may be
  // at most width - 1: in a field 10 wide, a last byte of 3 means three bytes. With the bit clear,
  // the value fills the whole width. Trailing blanks are kept.
  if (BitSet(t, rec, f.lengthBit)) {
    if (f.width == 0 || p[f.width - 1] > f.width - 1) return Invalid("a length past the end of its field");
    n = p[f.width - 1];
  }
  if (f.binary) return Span(DBfamKind::kBytes, p, n);
  const void* nul = std::memchr(p, 0, n);
  if (nul) n = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - p);
  return Span(DBfamKind::kText, p, n);
}

// [+-] digits [. digits] [e [+-] digits], at least one digit before the exponent.
bool NumberForm(const unsigned char* p, std::size_t n) {
  std::size_t i = 0, digits = 0;
  if (i < n && (p[i] == '+' || p[i] == '-')) ++i;
  while (i < n && p[i] >= '0' && p[i] <= '9') ++i, ++digits;
  if (i < n && p[i] == '.') {
    ++i;
    while (i < n && p[i] >= '0' && p[i] <= '9') ++i, ++digits;
  }
  // Accepts "5." and ".5" but not a lone sign or point.
  if (digits == 0) return false;
  if (i < n && (p[i] == 'e' || p[i] == 'E')) {
    ++i;
    if (i < n && (p[i] == '+' || p[i] == '-')) ++i;
    std::size_t exp = i;
    while (i < n && p[i] >= '0' && p[i] <= '9') ++i;
    if (i == exp) return false;
  }
  // Anything left over fails, such as the blank inside "1 2".
  return i == n;
}

// The number stays as its stored digits and is not converted here, so no precision is lost.
DBfamValue Number(const DBfamField& f, const unsigned char* p) {
  std::size_t b = 0, e = f.width;
  while (b < e && Blank(p[b])) ++b;
  while (e > b && Blank(p[e - 1])) --e;
  if (b == e) return Null();
  // Tested ahead of the form check, which would also reject asterisks but with a less exact
  // reason.
  if (std::memchr(p + b, '*', e - b) != nullptr) return Invalid("an overflow mark");
  if (!NumberForm(p + b, e - b)) return Invalid("not a number");
  return Span(DBfamKind::kDigits, p + b, e - b);
}

// Returns -1 at the first byte that is no digit. Callers pass at most 4 digits, so the sum cannot
// overflow an int.
int Digits(const unsigned char* p, int n) {
  int v = 0;
  for (int i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return -1;
    v = v * 10 + (p[i] - '0');
  }
  return v;
}

DBfamValue Date(const DBfamField& f, const unsigned char* p) {
  if (f.width != 8) return Invalid("a date field not 8 bytes wide");
  bool empty = true;
  // Zeros count as empty along with blanks, so "00000000" is null rather than an invalid date.
  for (int i = 0; i < 8; ++i) empty = empty && (Blank(p[i]) || p[i] == '0');
  if (empty) return Null();
  DBfamValue v;
  v.year = Digits(p, 4);
  v.month = Digits(p + 4, 2);
  v.day = Digits(p + 6, 2);
  if (!ValidDate(v.year, v.month, v.day)) return Invalid("not a date");
  v.kind = DBfamKind::kDate;
  return v;
}

DBfamValue DateTime(const DBfamField& f, const unsigned char* p) {
  if (f.width != 8) return Invalid("a date and time field not 8 bytes wide");
  // Needed besides the zero test below: eight spaces would otherwise read as the huge day number
  // 0x20202020.
  if (AllBlank(p, 8)) return Null();
  std::uint32_t day = LeU32(p);
  if (day == 0) return Null();
  DBfamValue v;
  v.msec = LeU32(p + 4);
  // The day is a Julian day number; 2440588 gives 1970-01-01. The subtraction is done in 64 bits
  // because days before 1970 go negative.
  CivilFromDays(std::int64_t{day} - kJulian1970, &v.year, &v.month, &v.day);
  if (v.msec >= kMsPerDay || v.year < 1 || v.year > 9999) return Invalid("not a date and time");
  v.kind = DBfamKind::kDateTime;
  return v;
}

DBfamValue Logical(const DBfamField& f, const unsigned char* p) {
  if (f.width < 1) return Invalid("a logical field of no width");
  DBfamValue v;
  v.kind = DBfamKind::kLogical;
  switch (p[0]) {
    case 'T': case 't': case 'Y': case 'y': v.logical = true; return v;
    case 'F': case 'f': case 'N': case 'n': v.logical = false; return v;
    case '?': case ' ': case 0: return Null();
    default: return Invalid("not a logical");
  }
}

// Has no blank test, since zero bytes are a real 0 in these types; only the null bit makes them
// null.
DBfamValue Binary(const DBfamField& f, const unsigned char* p) {
  DBfamValue v;
  if (f.type == 'I' || f.type == '+') {
    if (f.width != 4) return Invalid("an integer field not 4 bytes wide");
    v.kind = DBfamKind::kInt;
    // The cast to 32 signed bits comes before the widening, so 0xFFFFFFFF becomes -1 and not
    // 4294967295.
    v.integer = static_cast<std::int32_t>(LeU32(p));
    return v;
  }
  if (f.width != 8) return Invalid("a binary number field not 8 bytes wide");
  if (f.type == 'Y') {
    v.kind = DBfamKind::kCurrency;
    // Left as an integer to stay exact: 12345 stands for 1.2345.
    v.integer = static_cast<std::int64_t>(LeU64(p));
    return v;
  }
  std::uint64_t bits = LeU64(p);
  std::memcpy(&v.real, &bits, sizeof v.real);
  // NaN and the infinities have valid bit patterns but are no number a table value can show, so
  // they are refused.
  if (!std::isfinite(v.real)) return Invalid("not a finite number");
  v.kind = DBfamKind::kDouble;
  return v;
}

// A block number: VFP's 4 bytes, or 10 ASCII digits right-aligned.
DBfamValue MemoRef(const DBfamField& f, const unsigned char* p) {
  DBfamValue v;
  if (f.width == 4) {
    v.block = LeU32(p);
  } else if (f.width == 10) {
    // Ten digits can reach 9999999999, more than 32 bits hold, so the sum is kept in 64 bits and
    // checked before it is narrowed.
    std::uint64_t n = 0;
    std::size_t i = 0;
    while (i < 10 && Blank(p[i])) ++i;
    if (i == 10) return Null();
    for (; i < 10 && p[i] >= '0' && p[i] <= '9'; ++i) n = n * 10 + (p[i] - '0');
    while (i < 10 && Blank(p[i])) ++i;
    // Blanks may surround the digits but not split them: "12 4" stops at the 4, leaving i short of
    // 10.
    if (i != 10 || n > 0xFFFFFFFFu) return Invalid("not a memo block number");
    v.block = static_cast<std::uint32_t>(n);
  } else {
    return Invalid("a memo field neither 4 nor 10 bytes wide");
  }
  // Block 0 means no memo in both widths, so DBfamMemo is not asked for it.
  if (v.block == 0) return Null();
  v.kind = DBfamKind::kMemo;
  return v;
}

}  // namespace

DBfamValue DBfamDecode(const DBfamTable* t, const DBfamField& f, const unsigned char* rec) {
  // Comes first, so whatever bytes lie under a null value are not judged and cannot turn it into
  // kInvalid.
  if (BitSet(t, rec, f.nullBit)) return Null();
  const unsigned char* p = rec + f.offset;
  // The memo flag outranks the type letter, because B may be either a memo reference or a double.
  if (f.memo) return MemoRef(f, p);
  switch (f.type) {
    case 'C': return Text(f, p);
    case 'V':
    // Gets the whole record, since its length bit lies in _NullFlags, outside the field.
    case 'Q': return VarLength(t, f, rec);
    case 'N':
    case 'F': return Number(f, p);
    case 'D': return Date(f, p);
    case 'T':
    case '@': return DateTime(f, p);
    case 'L': return Logical(f, p);
    case 'I':
    case '+':
    case 'Y':
    case 'B':
    case 'O': return Binary(f, p);
    case '0': return Span(DBfamKind::kBytes, p, f.width);
    // An unknown type spoils only this value; the record's other fields still decode.
    default: return Invalid("a field type this program does not read");
  }
}
