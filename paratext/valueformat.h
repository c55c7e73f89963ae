// paratext: the text of one field value in the export file.
//
// Each formatter writes the text that stands in the output line for one
// value into `out` and returns its length; nothing is NUL-terminated. The
// bytes are exactly those of the C conversions the export is defined by
// ("%lf" with its 18 significant digits, "%02d%02d%02d", "\"%s\""), produced
// without going through printf in the common cases. Calls nothing but the
// standard library and the byte steps of bytes/; used by the export loop
// and by tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace paratext {

// Room any formatted number needs: "%e" of the largest double, or "%lf"
// of a value below 1e40 (40 digits, point, 6 decimals, sign).
inline constexpr std::size_t kMaxNumberText = 64;

// A number as "%lf" writes it with at most 18 significant digits: the 18th
// rounded to nearest (ties to even), every digit position after it written
// as '0'. Magnitudes of 1e40 and above in "%e" form; not-a-number values as
// NAN or -NAN and infinities as INF or -INF, by their sign (so the blank
// value, all bits set, is -NAN).
// `out` needs kMaxNumberText bytes: bytes after the text may be written.
std::size_t FormatNumber(double value, char* out);

// The same text by the general route, which FormatNumber takes beyond
// 10^12: the check of FormatNumber's shortcuts.
std::size_t FormatNumberGeneral(double value, char* out);

// A decoded date as "%02d%02d%02d" writes year, month and day. `out` needs
// room for 3 * 6 bytes.
std::size_t FormatDate(std::int16_t year, std::int16_t month, std::int16_t day, char* out);

// An alpha value of `len` bytes (as the getter gave it, so without NULs)
// from a field `width` bytes wide: a value that fills the width loses its
// trailing blanks (all blanks: empty), a shorter one is kept whole; double
// quotes become apostrophes; the whole stands between double quotes; a
// line feed is written as the text file holds it, CR LF. `out` needs
// 2 * len + 2 bytes.
std::size_t FormatAlpha(const char* value, std::size_t len, std::size_t width, char* out);

// FormatAlpha of the value that the alpha getter left NUL-terminated in a
// buffer of `room` bytes, found and formatted in one pass; a buffer without
// a NUL ends the value at its end. Every byte of the buffer may be read;
// `out` needs 2 * room + 2 bytes, of which bytes after the text may be
// written.
std::size_t FormatAlphaText(const char* text, std::size_t room, std::size_t width, char* out);

}  // namespace paratext
