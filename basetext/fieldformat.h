// basetext: the text of one field value in the export file.
//
// Each formatter reads a field's stored bytes (which end early at a NUL)
// and writes the text that stands in the output line into `out`, returning
// its length. Calls nothing but the standard library and the byte steps of
// bytes/; called by the export loop, the dBase fuzz target and tests.
#pragma once

#include <cstddef>

namespace basetext {

// Room that any formatted value needs in `out`: the widest double printed
// with 255 decimals, a sign and a point (more than a text value of 255 line
// feeds). The formatters store whole words and may write scratch bytes
// past the text they return, but never past this room.
inline constexpr std::size_t kMaxValueText = 640;

// How many bytes past a field's end the padded formatters may read.
inline constexpr std::size_t kReadSlack = 32;

// 'N': the stored text read as a decimal number (leading white space, sign,
// digits, point, exponent; stops at the first character that does not fit;
// nothing readable gives 0) and printed as C's "%.<dp>f" prints it.
std::size_t FormatNumber(const char* stored, std::size_t size, unsigned dp, char* out);
// The same for a field with kReadSlack readable bytes after it (whatever
// they hold), as in dblib's window: the exact paths load whole vectors.
std::size_t FormatNumberPadded(const char* stored, std::size_t size, unsigned dp, char* out);
// The same without the exact paths for the common forms (stored text with
// the field's decimals, with fewer or more, integers, exponents); tests
// compare the two.
std::size_t FormatNumberGeneral(const char* stored, std::size_t size, unsigned dp, char* out);

// 'D': the stored text read as a decimal integer (leading white space,
// sign, digits; none gives 0; out-of-range values saturate) printed as
// "%ld" prints it.
std::size_t FormatDate(const char* stored, std::size_t size, char* out);

// Every other type: trailing blanks removed (none when the value holds a
// NUL, which is no blank and ends the text), double quotes turned into
// apostrophes, the whole between double quotes, and each line feed as the
// text file holds it, CR LF. `out` needs TextRoom(size).
std::size_t FormatText(const char* stored, std::size_t size, char* out);
// The same for a field with kReadSlack readable bytes after it.
std::size_t FormatTextPadded(const char* stored, std::size_t size, char* out);
// The quotes and every byte a line feed doubles, or the 17 bytes the word
// copies of a short value reach.
constexpr std::size_t TextRoom(std::size_t size) { return 2 * size + 2 > 17 ? 2 * size + 2 : 17; }

// The formatter a field's type letter chooses, for a field with kReadSlack
// readable bytes after it: 'N' numbers, 'D' dates, every other type text.
// The export loop and tablecat's dos output both write through this, so a
// .DBF line is the same whichever program writes it.
inline std::size_t FormatByType(char type, const char* stored, std::size_t size, unsigned dp, char* out) {
  switch (type) {
    case 'N': return FormatNumberPadded(stored, size, dp, out);
    case 'D': return FormatDate(stored, size, out);
    default: return FormatTextPadded(stored, size, out);
  }
}

// The most bytes FormatByType writes for a field of that type and size.
inline std::size_t MostTypeBytes(char type, std::size_t size) {
  switch (type) {
    case 'N': return kMaxValueText;
    case 'D': return 20;  // "%ld" of the lowest long
    default: return TextRoom(size);
  }
}

}  // namespace basetext
