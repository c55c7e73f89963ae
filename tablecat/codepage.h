// tablecat: code pages. Owns the choice of a table's code page (-e, the
// .cpg file, the language-driver byte, else what the table's text shows:
// UTF-8, or the default) and the decoding of its text into UTF-8. The
// tables of the single-byte code pages are made once through the C
// library's iconv; the multibyte ones go through iconv value by value. Calls iconv, platform/ (to read a .cpg) and the C++
// library; called by the readers and the option parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The code page that a dBase language-driver byte names, or nullptr.
const char* LanguageDriverCodePage(std::uint8_t ldid);

// A code-page name as a user or a .cpg writes it, in the form iconv takes:
// blanks and line ends trimmed, "1252" and "ANSI 1252" as "cp1252".
std::string NormalCodePageName(const std::string& name);

struct CodePageChoice;

class TextDecoder {
 public:
  // A decoder for `name` (any name iconv knows, or "raw"), or nullptr
  // when iconv does not know it.
  static std::unique_ptr<TextDecoder> Make(const std::string& name);
  virtual ~TextDecoder() = default;
  // The UTF-8 of n bytes at `out`, which needs DecodedRoom(n) bytes; its
  // length. Bytes the code page does not define become U+FFFD, each
  // counted in *undefined.
  virtual std::size_t Decode(const char* in, std::size_t n, char* out, std::uint64_t* undefined) = 0;
  static constexpr std::size_t DecodedRoom(std::size_t n) { return 3 * n + 8; }
  // True when every byte below 0x80 but NUL decodes to itself, so that
  // PlainAscii text may be passed on undecoded.
  virtual bool KeepsAscii() const { return false; }
  // A decoder whose code page is settled only once some text needs it
  // (MakeTableDecoder) tells `settled` the choice then; others have
  // nothing to tell.
  virtual void WhenSettled(std::function<void(const CodePageChoice&)> settled) { (void)settled; }
  // Text that is read but not decoded (a skipped deleted record's), which
  // such a decoder must see all the same.
  virtual void Notice(const char* in, std::size_t n) {
    (void)in;
    (void)n;
  }
  // The same into a string, for names and other text read once a table.
  std::string DecodeOnce(const char* in, std::size_t n) {
    std::string out(DecodedRoom(n), '\0');
    std::uint64_t undefined = 0;
    out.resize(Decode(in, n, out.data(), &undefined));
    return out;
  }
};

// True when none of the n bytes is a NUL or above 0x7F: text that a code
// page keeping ASCII as it is gives unchanged.
bool PlainAscii(const char* s, std::size_t n);
// One pass for both tests a stored text needs: its length without trailing
// blanks when PlainAscii holds for it, else kNotPlain.
inline constexpr std::size_t kNotPlain = static_cast<std::size_t>(-1);
std::size_t PlainAsciiTrimmed(const char* s, std::size_t n);

// Why a code page is in force, in --schema's words.
struct CodePageChoice {
  std::string name;
  std::string from;         // "-e", ".cpg", "language driver 0x57", "default", "-E", "detected"
  std::string warning;      // a .cpg or driver byte passed over, and why
  std::string failure;      // why no code page can be chosen: the table is not converted
  bool undeclared = false;  // nothing names it: the table's text is to decide
};

// What the text of a table that declares no code page says of it: all
// ASCII, UTF-8 with some byte above 0x7F, or neither.
class TextSurvey {
 public:
  // The text at s, up to its first NUL or n bytes. `filled`: the n bytes
  // are its whole field, whose end may cut the last character short, no
  // fault of the text itself.
  void Look(const char* s, std::size_t n, bool filled);
  // A byte that is not UTF-8 has been seen: no more text changes the answer.
  bool Known() const { return !utf8_; }
  bool Ascii() const { return ascii_; }
  bool Utf8() const { return utf8_; }

 private:
  bool ascii_ = true;
  bool utf8_ = true;
};

// True when none of the n bytes is above 0x7F (NULs allowed): bytes in
// which no text can tell one code page from another.
bool NoHighByte(const char* s, std::size_t n);

// Settles an undeclared code page by the survey of its table's text:
// utf-8 for UTF-8 with some byte above 0x7F ("detected"), else `fallback`
// (-E, or cp437 when it is empty). The warning to give, or "": text that
// is neither ASCII nor UTF-8 has been read in a code page merely assumed.
std::string SettleUndeclared(const TextSurvey& survey, const std::string& fallback, CodePageChoice* cp);

// The code page of a .DBF table: `option` (-e) when not empty; else the
// .cpg beside `hostPath`, when iconv knows what it names; else the
// language-driver byte, when it names one iconv knows; else cp437,
// undeclared (a driver byte that names a code page iconv does not know
// is declared all the same, and read as cp437 with a warning). Several
// files that could be its .cpg, none named as the table is, are a failure:
// which code page the table declares cannot be told.
CodePageChoice ChooseDbfCodePage(const std::string& option, const std::string& hostPath, std::uint8_t ldid);
// A .DB table: `option`, else cp437, undeclared.
CodePageChoice ChooseDbCodePage(const std::string& option);

// When the text of an undeclared table is surveyed: never (-f dos, which
// decodes nothing), before converting (--schema, which reports the
// choice), or once a value to decode holds a byte above 0x7F: up to
// there, every code page that keeps ASCII gives the same text, so an
// ASCII table costs no second read.
enum class SurveyWhen { kNever, kNow, kWhenNeeded };

// The decoder of a table: *cp's code page when it is declared. Else the
// code page is settled (SettleUndeclared, its warning given to `say`) by
// `names`, the survey of the field names, and `records`, which surveys
// the text of every record: now, or when `when` and ASCII names let it
// wait, from inside the first Decode that needs it. `records` must then
// leave the reader's place in the table as it was. nullptr when iconv
// does not know the code page.
std::unique_ptr<TextDecoder> MakeTableDecoder(CodePageChoice* cp, const std::string& fallback, SurveyWhen when,
                                              const TextSurvey& names, std::function<void(TextSurvey*)> records,
                                              std::function<void(const std::string&)> say);
