// Code pages: the language-driver table, .cpg files, and the decoders.
#include "tablecat/codepage.h"

#include <iconv.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bytes/textrule.h"
#include "platform/platform.h"

namespace {

// The language-driver bytes that dBase and FoxPro documented, with the
// code page each names.
struct Driver {
  std::uint8_t id;
  const char* codepage;
};
// The ids are distinct, so the scan in LanguageDriverCodePage gives the same answer in whatever
// order they stand. The names go to iconv_open unchanged; one that iconv lacks ends as a warning
// in ChooseDbfCodePage.
constexpr Driver kDrivers[] = {
    {0x01, "cp437"},  {0x02, "cp850"},  {0x03, "cp1252"}, {0x04, "macintosh"}, {0x08, "cp865"},
    {0x09, "cp437"},  {0x0a, "cp850"},  {0x0b, "cp437"},  {0x0d, "cp437"},     {0x0e, "cp850"},
    {0x0f, "cp437"},  {0x10, "cp850"},  {0x11, "cp437"},  {0x12, "cp850"},     {0x13, "cp932"},
    {0x14, "cp850"},  {0x15, "cp437"},  {0x16, "cp850"},  {0x17, "cp865"},     {0x18, "cp437"},
    {0x19, "cp437"},  {0x1a, "cp850"},  {0x1b, "cp437"},  {0x1c, "cp863"},     {0x1d, "cp850"},
    {0x1f, "cp852"},  {0x22, "cp852"},  {0x23, "cp852"},  {0x24, "cp860"},     {0x25, "cp850"},
    {0x26, "cp866"},  {0x37, "cp850"},  {0x40, "cp852"},  {0x4d, "cp936"},     {0x4e, "cp949"},
    {0x4f, "cp950"},  {0x50, "cp874"},  {0x57, "cp1252"}, {0x58, "cp1252"},    {0x59, "cp1252"},
    {0x64, "cp852"},  {0x65, "cp866"},  {0x66, "cp865"},  {0x67, "cp861"},     {0x68, "cp895"},
    {0x69, "cp620"},  {0x6a, "cp737"},  {0x6b, "cp857"},  {0x6c, "cp863"},     {0x78, "cp950"},
    {0x79, "cp949"},  {0x7a, "cp936"},  {0x7b, "cp932"},  {0x7c, "cp874"},     {0x7d, "cp1255"},
    {0x7e, "cp1256"}, {0x86, "cp737"},  {0x87, "cp852"},  {0x88, "cp857"},     {0x96, "maccyrillic"},
    {0x97, "cp10029"}, {0x98, "macgreek"}, {0xc8, "cp1250"}, {0xc9, "cp1251"}, {0xca, "cp1254"},
    {0xcb, "cp1253"}, {0xcc, "cp1257"},
};

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// A single-byte code page: each byte's UTF-8, made once. Where iconv
// composes a letter with the combining mark after it (cp1255, cp1258), a
// value holding such a mark goes through iconv whole, so that it comes
// out as the composed character users expect; every other value keeps
// the table's speed.
class TableDecoder : public TextDecoder {
 public:
  struct Entry {
    char bytes[3];
    std::uint8_t len;  // 0: not defined, written as U+FFFD
    bool mark;         // a combining mark that the composer joins to its letter
  };
  TableDecoder(const std::array<Entry, 256>& table, std::unique_ptr<TextDecoder> composer)
      : table_(table), composer_(std::move(composer)) {
    keepsAscii_ = true;
    for (int b = 1; b < 0x80; ++b) {
      const Entry& e = table_[static_cast<std::size_t>(b)];
      keepsAscii_ = keepsAscii_ && e.len == 1 && e.bytes[0] == static_cast<char>(b);
    }
  }
  bool KeepsAscii() const override { return keepsAscii_; }
  std::size_t Decode(const char* in, std::size_t n, char* out, std::uint64_t* undefined) override {
    char* o = out;
    std::uint64_t missing = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const Entry& e = table_[static_cast<unsigned char>(in[i])];
      if (e.len == 1) {
        *o++ = e.bytes[0];
        continue;
      }
      if (e.len == 0) {
        std::memcpy(o, kReplacement, 3);
        o += 3;
        ++missing;
        continue;
      }
      if (e.mark) return composer_->Decode(in, n, out, undefined);
      std::memcpy(o, e.bytes, 3);
      o += e.len;
    }
    *undefined += missing;
    return static_cast<std::size_t>(o - out);
  }

 private:
  std::array<Entry, 256> table_;
  std::unique_ptr<TextDecoder> composer_;  // set only when some entry is a mark
  bool keepsAscii_ = false;
};

// Gives out the character iconv holds back in case a combining mark
// follows, and returns it to its first state.
void Flush(iconv_t cd, char** dst, std::size_t* room) { iconv(cd, nullptr, nullptr, dst, room); }

// A multibyte code page, through iconv for every value; a byte that
// starts no character becomes U+FFFD and the conversion goes on after it.
class IconvDecoder : public TextDecoder {
 public:
  explicit IconvDecoder(iconv_t cd) : cd_(cd) {
    keepsAscii_ = true;
    for (int b = 1; b < 0x80 && keepsAscii_; ++b) {
      char in = static_cast<char>(b);
      char out[16];
      std::uint64_t undefined = 0;
      keepsAscii_ = Decode(&in, 1, out, &undefined) == 1 && out[0] == in;
    }
  }
  ~IconvDecoder() override { iconv_close(cd_); }
  bool KeepsAscii() const override { return keepsAscii_; }
  std::size_t Decode(const char* in, std::size_t n, char* out, std::uint64_t* undefined) override {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    std::size_t left = n;
    char* dst = out;
    std::size_t room = DecodedRoom(n);
    while (left > 0) {
      if (iconv(cd_, &src, &left, &dst, &room) != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) break;
      // What came before is given out, then one U+FFFD: for EILSEQ in
      // place of one byte, for EINVAL in place of the character that the
      // end of the value (a field's width) cut short.
      bool cut = errno == EINVAL;
      Flush(cd_, &dst, &room);
      if (room < 3) break;
      std::memcpy(dst, kReplacement, 3);
      dst += 3;
      room -= 3;
      std::size_t lost = cut ? left : 1;
      src += lost;
      left -= lost;
      *undefined += lost;
    }
    Flush(cd_, &dst, &room);
    return static_cast<std::size_t>(dst - out);
  }

 private:
  iconv_t cd_;
  bool keepsAscii_ = false;
};

// Passes the stored bytes on unchanged, so the output is UTF-8 only if they were, and *undefined
// is never raised.
class RawDecoder : public TextDecoder {
 public:
  bool KeepsAscii() const override { return true; }
  std::size_t Decode(const char* in, std::size_t n, char* out, std::uint64_t*) override {
    std::memcpy(out, in, n);
    return n;
  }
};

// True for the UTF-8 of a combining mark that iconv may join to the
// letter before it: the combining diacritics and the Hebrew points.
bool CombiningMark(const char* utf8, std::size_t len) {
  if (len != 2) return false;
  unsigned cp = (static_cast<unsigned char>(utf8[0]) & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[1]) & 0x3Fu);
  return (cp >= 0x300 && cp <= 0x36F) || (cp >= 0x591 && cp <= 0x5C7);
}

// The table of a single-byte code page, or false when some byte starts a
// longer character or a shift state (a multibyte code page). *composes:
// iconv held some character back until the end, waiting for a mark.
bool MakeTable(iconv_t cd, std::array<TableDecoder::Entry, 256>* table, bool* composes) {
  *composes = false;
  for (int b = 0; b < 256; ++b) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in = static_cast<char>(b);
    char outBuf[16];
    char* src = &in;
    std::size_t left = 1;
    char* dst = outBuf;
    std::size_t room = sizeof outBuf;
    TableDecoder::Entry& e = (*table)[static_cast<std::size_t>(b)];
    e = {};
    if (iconv(cd, &src, &left, &dst, &room) == static_cast<std::size_t>(-1)) {
      if (errno == EINVAL) return false;
      continue;  // EILSEQ: not defined
    }
    bool held = dst == outBuf;
    Flush(cd, &dst, &room);
    std::size_t len = static_cast<std::size_t>(dst - outBuf);
    if (len == 0) return false;  // a shift state: not single-byte
    *composes = *composes || held;
    if (len > 3) continue;
    std::memcpy(e.bytes, outBuf, len);
    e.len = static_cast<std::uint8_t>(len);
    e.mark = CombiningMark(outBuf, len);
  }
  if (!*composes) {
    for (TableDecoder::Entry& e : *table) e.mark = false;
  }
  return true;
}

std::string Trimmed(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

bool AllDigits(const std::string& s) {
  // Without this, a blank name would count as a number and NormalCodePageName would make it a bare
  // "cp".
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Builds a whole decoder and drops it, so the answer follows the same path as the later Make.
bool Known(const std::string& name) { return TextDecoder::Make(name) != nullptr; }

// File names without their folders, for a message.
std::string Leaves(const std::vector<std::string>& paths) {
  std::string names;
  for (const std::string& p : paths) names += (names.empty() ? "" : ", ") + p.substr(p.rfind('/') + 1);
  return names;
}

// The .cpg's text, at most a line's worth; empty when there is none, and
// when several could be it, whose names are then in *ties.
std::string ReadCpg(const std::string& hostPath, std::vector<std::string>* ties) {
  std::string cpg;
  if (PlatSiblingHost(hostPath.c_str(), "cpg", &cpg, ties) != 0) return "";
  int fd = -1;
  if (PlatOpenReadHost(cpg.c_str(), &fd) != 0) return "";
  char buf[256];
  std::size_t got = 0;
  PlatRead(fd, buf, sizeof buf, &got);
  PlatClose(fd);
  return std::string(buf, got);
}

}  // namespace

bool PlainAscii(const char* s, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s + i, 8);
    if (((w & bytes::kHighs) | bytes::ZeroBytes(w)) != 0) return false;
  }
  for (; i < n; ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c == 0 || c >= 0x80) return false;
  }
  return true;
}

namespace {

#if defined(__SSE2__)
// Sixteen bytes at a time, for n of 16 or more: the last piece is the
// last sixteen bytes, which may go over bytes already seen (they give the
// same answers again).
std::size_t PlainAsciiTrimmedWide(const char* s, std::size_t n) {
  std::size_t kept = 0;
  for (std::size_t i = 0;; i += 16) {
    // Pulls the last piece back to end at n: for n = 20 the pieces start at 0 and 4. With n below
    // 16 the subtraction would wrap, hence the caller's test.
    if (i + 16 > n) i = n - 16;
    __m128i v = bytes::Load16(s + i);
    if ((static_cast<unsigned>(_mm_movemask_epi8(v)) | bytes::NulBytes(v)) != 0) return kNotPlain;
    unsigned marked = bytes::NonBlankBytes(v);
    // The mask has one bit per byte, so 32 less its leading zeros is one past the last non-blank.
    // With i = 4 and bit 5 the highest, countl_zero is 26 and kept becomes 10. An all-blank piece
    // leaves kept as it was.
    if (marked != 0) kept = i + 32 - static_cast<std::size_t>(std::countl_zero(marked));
    if (i + 16 == n) return kept;
  }
}
#endif

}  // namespace

std::size_t PlainAsciiTrimmed(const char* s, std::size_t n) {
#if defined(__SSE2__)
  if (n >= 16) return PlainAsciiTrimmedWide(s, n);
#endif
  // kept is one past the last non-blank so far: "ab c  " gives 4, since the inner blank is covered
  // once c is met. All blanks, or n = 0, give 0.
  std::size_t i = 0, kept = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s + i, 8);
    if (((w & bytes::kHighs) | bytes::ZeroBytes(w)) != 0) return kNotPlain;
    std::uint64_t marked = bytes::NonBlankBytes(w);
    if (marked != 0) kept = i + bytes::UpToLastMarked(marked);
  }
  for (; i < n; ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c == 0 || c >= 0x80) return kNotPlain;
    if (c != ' ') kept = i + 1;
  }
  return kept;
}

namespace {

// The bytes from s below 0x80 (a NUL among them), before the first above:
// sixteen or eight at a time, as nearly all stored text is ASCII.
std::size_t AsciiRun(const char* s, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    auto high = static_cast<unsigned>(_mm_movemask_epi8(bytes::Load16(s + i)));
    if (high != 0) return i + static_cast<std::size_t>(std::countr_zero(high));
  }
#endif
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s + i, 8);
    w = bytes::InMemoryOrder(w);
    if ((w & bytes::kHighs) != 0) return i + static_cast<std::size_t>(std::countr_zero(w & bytes::kHighs)) / 8;
  }
  while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

bool Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the UTF-8 character that starts with the byte above 0x7F
// at s[0], of which n bytes are there; 0 when it is none: a byte that
// starts nothing, an overlong form, a surrogate, beyond U+10FFFF, or a
// byte that is no continuation. *cut: the n bytes end inside a character
// that was sound so far.
std::size_t Utf8Length(const unsigned char* s, std::size_t n, bool* cut) {
  unsigned char c = s[0];
  std::size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (len == 0 || n < 2) {
    *cut = len != 0;
    return 0;
  }
  // The second byte's range shuts out the overlong forms, the surrogates
  // and what lies past U+10FFFF.
  unsigned char low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
  unsigned char high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
  if (s[1] < low || s[1] > high) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    if (k == n) {
      *cut = true;
      return 0;
    }
    if (!Continuation(s[k])) return 0;
  }
  return len;
}

// UTF-8 taken as it is: checked and copied, a run of ASCII at a time,
// where iconv would convert it into itself value by value. The answers
// are the decoders': a byte that is no part of a sound character becomes
// U+FFFD, and so does a character the value's end cuts short, once for
// all its bytes.
class Utf8Decoder : public TextDecoder {
 public:
  bool KeepsAscii() const override { return true; }
  std::size_t Decode(const char* in, std::size_t n, char* out, std::uint64_t* undefined) override {
    char* o = out;
    std::size_t i = 0;
    while (true) {
      std::size_t run = AsciiRun(in + i, n - i);
      std::memcpy(o, in + i, run);
      o += run;
      i += run;
      if (i == n) break;
      bool cut = false;
      std::size_t len = Utf8Length(reinterpret_cast<const unsigned char*>(in + i), n - i, &cut);
      if (len != 0) {
        std::memcpy(o, in + i, len);
        o += len;
        i += len;
        continue;
      }
      std::memcpy(o, kReplacement, 3);
      o += 3;
      std::size_t lost = cut ? n - i : 1;
      *undefined += lost;
      i += lost;
    }
    return static_cast<std::size_t>(o - out);
  }
};

bool IsUtf8Name(const std::string& name) { return name == "utf-8" || name == "utf8"; }

}  // namespace

bool NoHighByte(const char* s, std::size_t n) { return AsciiRun(s, n) == n; }

void TextSurvey::Look(const char* s, std::size_t n, bool filled) {
  std::size_t i = 0;
  while (utf8_) {
    std::size_t from = i;
    i += AsciiRun(s + i, n - i);
    // A NUL before the byte above 0x7F ends the text first.
    if (i == n || std::memchr(s + from, '\0', i - from) != nullptr) return;
    ascii_ = false;
    bool cut = false;
    std::size_t len = Utf8Length(reinterpret_cast<const unsigned char*>(s + i), n - i, &cut);
    if (len == 0) {
      utf8_ = cut && filled;
      return;
    }
    i += len;
  }
}

const char* LanguageDriverCodePage(std::uint8_t ldid) {
  for (const Driver& d : kDrivers) {
    if (d.id == ldid) return d.codepage;
  }
  return nullptr;
}

std::string NormalCodePageName(const std::string& name) {
  std::string n = Trimmed(name);
  for (char& c : n) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Relies on the lowering above. "ANSI 1252" becomes "ansi 1252", then "1252", and the next test
  // adds "cp"; "ansi" before anything but digits stays.
  if (n.rfind("ansi ", 0) == 0 && AllDigits(Trimmed(n.substr(5)))) n = Trimmed(n.substr(5));
  if (AllDigits(n)) n = "cp" + n;
  return n;
}

std::unique_ptr<TextDecoder> TextDecoder::Make(const std::string& name) {
  if (name == "raw") return std::make_unique<RawDecoder>();
  if (name.empty()) return nullptr;
  if (IsUtf8Name(name)) return std::make_unique<Utf8Decoder>();
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  std::array<TableDecoder::Entry, 256> table;
  bool composes = false;
  if (!MakeTable(cd, &table, &composes)) return std::make_unique<IconvDecoder>(cd);
  std::unique_ptr<TextDecoder> composer;
  if (composes) {
    composer = std::make_unique<IconvDecoder>(cd);
  } else {
    iconv_close(cd);
  }
  return std::make_unique<TableDecoder>(table, std::move(composer));
}

CodePageChoice ChooseDbfCodePage(const std::string& option, const std::string& hostPath, std::uint8_t ldid) {
  if (!option.empty()) return {option, "-e", ""};
  std::string warning;
  std::vector<std::string> ties;
  std::string cpg = ReadCpg(hostPath, &ties);
  if (!ties.empty()) {
    return {"", "", "", "several files could be its .cpg file (" + Leaves(ties) + "), none named as the table is"};
  }
  if (!Trimmed(cpg).empty()) {
    std::string name = NormalCodePageName(cpg);
    if (Known(name)) return {name, ".cpg", ""};
    warning = "its .cpg file names the code page '" + Trimmed(cpg) + "', which is not known here: ignored";
  }
  char from[32];
  std::snprintf(from, sizeof from, "language driver 0x%02x", ldid);
  if (const char* cp = LanguageDriverCodePage(ldid)) {
    if (Known(cp)) return {cp, from, warning};
    if (!warning.empty()) warning += "; ";
    warning += std::string("its language driver 0x") + (from + 18) + " names " + cp +
               ", which is not known here: read as cp437 (-e sets the code page)";
    return {"cp437", "default", warning};
  }
  return {"cp437", "default", warning, "", true};
}

CodePageChoice ChooseDbCodePage(const std::string& option) {
  if (!option.empty()) return {option, "-e", ""};
  return {"cp437", "default", "", "", true};
}

std::string SettleUndeclared(const TextSurvey& survey, const std::string& fallback, CodePageChoice* cp) {
  if (!cp->undeclared) return "";
  if (!survey.Ascii() && survey.Utf8()) {
    cp->name = "utf-8";
    cp->from = "detected";
    return "";
  }
  // ASCII reads the same in every code page a table may be in: there is
  // nothing to choose, and the DOS code page is named.
  bool fallsBack = !survey.Ascii() && !fallback.empty();
  cp->name = fallsBack ? fallback : "cp437";
  cp->from = fallsBack ? "-E" : "default";
  if (survey.Ascii()) return "";
  return "no code page declared and the text is not UTF-8: read as " + cp->name +
         "; name the right one with -e (for example -e cp1252)";
}

namespace {

// An undeclared table's decoder before its code page is settled: ASCII
// text passes as it is, and the first value with a byte above 0x7F has
// the table's text surveyed and the code page settled.
class PendingDecoder : public TextDecoder {
 public:
  PendingDecoder(const CodePageChoice& cp, std::string fallback, std::function<void(TextSurvey*)> records,
                 std::function<void(const std::string&)> say)
      : cp_(cp), fallback_(std::move(fallback)), records_(std::move(records)), say_(std::move(say)) {}
  bool KeepsAscii() const override { return true; }
  void WhenSettled(std::function<void(const CodePageChoice&)> settled) override { settled_ = std::move(settled); }
  void Notice(const char* in, std::size_t n) override {
    if (settledDecoder_ == nullptr && !NoHighByte(in, n)) Settle();
  }
  std::size_t Decode(const char* in, std::size_t n, char* out, std::uint64_t* undefined) override {
    if (settledDecoder_ == nullptr) {
      if (NoHighByte(in, n)) {
        std::memcpy(out, in, n);
        return n;
      }
      Settle();
    }
    return settledDecoder_->Decode(in, n, out, undefined);
  }

 private:
  void Settle() {
    TextSurvey survey;
    records_(&survey);
    std::string warning = SettleUndeclared(survey, fallback_, &cp_);
    if (!warning.empty()) say_(warning);
    settledDecoder_ = Make(cp_.name);
    if (settledDecoder_ == nullptr) {
      // The fallback was known when the options were read; should iconv
      // refuse it now, cp437 always has a table.
      cp_.name = "cp437";
      settledDecoder_ = Make(cp_.name);
    }
    if (settled_) settled_(cp_);
  }

  CodePageChoice cp_;
  std::string fallback_;
  std::function<void(TextSurvey*)> records_;
  std::function<void(const std::string&)> say_;
  std::function<void(const CodePageChoice&)> settled_;
  std::unique_ptr<TextDecoder> settledDecoder_;
};

}  // namespace

std::unique_ptr<TextDecoder> MakeTableDecoder(CodePageChoice* cp, const std::string& fallback, SurveyWhen when,
                                              const TextSurvey& names, std::function<void(TextSurvey*)> records,
                                              std::function<void(const std::string&)> say) {
  if (cp->undeclared && when == SurveyWhen::kWhenNeeded && names.Ascii()) {
    // Waiting holds only while ASCII reads the same in every code page
    // the table may end in.
    std::unique_ptr<TextDecoder> assumed = TextDecoder::Make(fallback.empty() ? "cp437" : fallback);
    if (assumed != nullptr && assumed->KeepsAscii()) {
      // Until text says otherwise, the table is ASCII.
      CodePageChoice undecided = *cp;
      SettleUndeclared(names, fallback, cp);
      return std::make_unique<PendingDecoder>(undecided, fallback, std::move(records), std::move(say));
    }
  }
  if (cp->undeclared) {
    TextSurvey survey;
    if (when != SurveyWhen::kNever) {
      survey = names;
      records(&survey);
    }
    if (std::string warning = SettleUndeclared(survey, fallback, cp); !warning.empty()) say(warning);
  }
  return TextDecoder::Make(cp->name);
}
