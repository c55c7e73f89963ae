// .DBF records into values.
#include "tablecat/dbfreader.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "bytes/textrule.h"
#include "dblib/dblib.h"
#include "platform/hostfiles.h"
#include "platform/platform.h"
#include "tablecat/codepage.h"
#include "tablecat/textreader.h"
#include "tablecat/familyreader.h"

namespace {

bool IsBlankByte(char c) { return c == ' ' || c == '\0'; }

// How a field's bytes become a value.
enum class Reading : std::uint8_t { kText, kNumber, kDate, kLogical, kNotRead };

Reading ReadingOf(char type) {
  switch (type) {
    case 'C': return Reading::kText;
    case 'N':
    case 'F': return Reading::kNumber;
    case 'D': return Reading::kDate;
    case 'L': return Reading::kLogical;
    default: return Reading::kNotRead;
  }
}

struct Field {
  std::size_t offset;  // in the record, after the deletion flag
  std::size_t size;
  Reading reading;
  std::size_t column;  // its value's place in the row
};

// The fields of a table by how they are read, so that a record is read a
// kind at a time: a loop per kind, not a branch on the kind per field,
// which fields of mixed kinds would send the wrong way again and again.
struct FieldPlan {
  std::vector<Field> texts, numbers, dates, logicals, notRead;
  void Add(const Field& f) {
    switch (f.reading) {
      case Reading::kText: texts.push_back(f); break;
      case Reading::kNumber: numbers.push_back(f); break;
      case Reading::kDate: dates.push_back(f); break;
      case Reading::kLogical: logicals.push_back(f); break;
      case Reading::kNotRead: notRead.push_back(f); break;
    }
  }
};

class DbfReader : public TextReader {
 public:
  DbfReader(DBdbf_Header* tbl, std::unique_ptr<TextDecoder> decoder, const Options& options, Warnings& warnings)
      : TextReader(std::move(decoder), options, warnings), tbl_(tbl) {}
  ~DbfReader() override { CloseDB(tbl_); }

  void Describe(const std::string& path, const CodePageChoice& cp) {
    DescribeTable(path, "dbf", cp);
    std::size_t offset = tbl_->Fields->Size;
    std::size_t room = 64;
    AddMarkColumn();
    for (const DBdbf_Field* f = tbl_->Fields->Next; f != nullptr; f = f->Next) {
      fields_.push_back({offset, f->Size, ReadingOf(f->Type), fields_.size() + mark_});
      plan_.Add(fields_.back());
      offset += f->Size;
      room += TextDecoder::DecodedRoom(f->Size) + 8;
      Column c = NamedColumn(f->Name, sizeof f->Name, f->Type);
      c.width = f->Size;
      c.decimals = f->DP;
      c.offset = static_cast<int>(offset - f->Size);
      info_.columns.push_back(c);
    }
    MakeNamesUnique(info_.columns);
    noticed_ = plan_.texts;
    info_.records = tbl_->RecordCnt;
    info_.version = DbfVersionText("dBase III+", tbl_->pad01);
    scratch_.resize(room);
    warnings_.SetFields(info_.columns.size());
  }

  Step Next(Row& row) override {
    while (true) {
      if (left_ == 0 && !Fill()) return error_.empty() ? Step::kEnd : Step::kFailed;
      const char* record = record_;
      record_ += tbl_->RecordLength;
      --left_;
      ++done_;
      row.deleted = record[0] == '*';
      if (row.deleted && mode_ == DeletedMode::kSkip) {
        // Its text counts all the same toward a code page still undecided.
        for (const Field& f : noticed_) decoder_->Notice(record + f.offset, f.size);
        continue;
      }
      // dos formats the stored bytes themselves, as basetext does; with
      // no mark column the whole record goes as it is.
      if (storedOnly_ && !mark_) {
        row.record = record;
      } else {
        Values(record, row);
      }
      return Step::kRow;
    }
  }

  // Only the chosen fields are read: a field not shown costs nothing.
  void KeepColumns(const std::vector<std::size_t>& picks) override {
    std::vector<Field> kept;
    plan_ = FieldPlan();
    for (std::size_t j = mark_; j < picks.size(); ++j) {
      Field f = fields_[picks[j] - mark_];
      f.column = j;
      kept.push_back(f);
      plan_.Add(f);
    }
    fields_ = std::move(kept);
  }

 private:
  // The next run of records from dblib's window.
  bool Fill() {
    if (next_ > tbl_->RecordCnt || tbl_->RecordCnt == 0) {
      SayRecordsPastCount();
      return false;
    }
    std::uint32_t run = 0;
    record_ = ReadDBrun(tbl_, static_cast<std::uint32_t>(next_), tbl_->RecordCnt, &run);
    if (record_ == nullptr) {
      error_ = "the file ends inside record " + std::to_string(next_) + " of the " +
               std::to_string(tbl_->RecordCnt) +
               " its header promises: the table is cut short or damaged, and was not converted";
      return false;
    }
    next_ += run;
    left_ = run;
    return true;
  }

  void SayRecordsPastCount() {
    std::uint64_t size = 0;
    if (PlatFileSize(tbl_->fp, &size) != 0) return;
    std::string past = RecordsPastCountWarning(tbl_->fp, size, tbl_->StartOffset, tbl_->RecordCnt, tbl_->RecordLength);
    if (!past.empty()) warnings_.Say(past);
  }

  void Values(const char* record, Row& row) {
    row.values.resize(info_.columns.size());
    if (mark_) {
      Value& v = row.values[0];
      v.kind = ValueKind::kLogical;
      v.flag = row.deleted;
    }
    if (storedOnly_) {
      for (const Field& f : fields_) row.values[f.column].stored = std::string_view(record + f.offset, f.size);
      return;
    }
    char* o = scratch_.data();
    for (const Field& f : plan_.texts) o = ReadText(f, record + f.offset, row.values[f.column], o);
    for (const Field& f : plan_.numbers) o = ReadNumber(f, record + f.offset, row.values[f.column], o);
    for (const Field& f : plan_.dates) ReadDate(f, record + f.offset, row.values[f.column]);
    for (const Field& f : plan_.logicals) ReadLogical(f, record + f.offset, row.values[f.column]);
    for (const Field& f : plan_.notRead) {
      row.values[f.column].kind = ValueKind::kNull;
      warnings_.Count(f.column, WarningKind::kTypeNotRead);
    }
  }

  char* ReadText(const Field& f, const char* s, Value& v, char* o) {
    v.kind = ValueKind::kText;
    // Plain ASCII in a code page that keeps it needs no decoding: the
    // value is the stored bytes, trimmed.
    std::size_t plain = keepsAscii_ ? PlainAsciiTrimmed(s, f.size) : kNotPlain;
    if (plain != kNotPlain) {
      v.text = std::string_view(s, plain);
      return o;
    }
    const void* nul = std::memchr(s, '\0', f.size);
    std::size_t n = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - s) : f.size;
    return Decoded(f.column, s, bytes::TrimmedLength(s, n), v, o);
  }

  char* ReadNumber(const Field& f, const char* s, Value& v, char* o) {
    NumberForm form = NormalNumberPadded(s, f.size, o, &v.text);
    if (form == NumberForm::kNumber) {
      v.kind = ValueKind::kDecimal;
      return v.text.data() == o ? o + v.text.size() : o;
    }
    v.kind = ValueKind::kNull;
    if (form == NumberForm::kOverflow) warnings_.Count(f.column, WarningKind::kOverflow);
    if (form == NumberForm::kUnreadable) warnings_.Count(f.column, WarningKind::kBadNumber);
    return o;
  }

  void ReadDate(const Field& f, const char* s, Value& v) {
    v.kind = ValueKind::kNull;
    NumberForm form = ReadDbfDate(s, f.size, &v.year, &v.month, &v.day);
    if (form == NumberForm::kNumber) {
      v.kind = ValueKind::kDate;
      v.text = std::string_view(s, 8);
    }
    if (form == NumberForm::kUnreadable) warnings_.Count(f.column, WarningKind::kBadDate);
  }

  void ReadLogical(const Field& f, const char* s, Value& v) {
    v.kind = ValueKind::kNull;
    char c = f.size > 0 ? s[0] : ' ';
    switch (c) {
      case 'T': case 't': case 'Y': case 'y': v.kind = ValueKind::kLogical, v.flag = true; break;
      case 'F': case 'f': case 'N': case 'n': v.kind = ValueKind::kLogical, v.flag = false; break;
      case '?': case ' ': case '\0': break;
      default: warnings_.Count(f.column, WarningKind::kBadLogical);
    }
  }

  DBdbf_Header* tbl_;
  std::vector<Field> fields_;  // the shown fields, in the order of their columns
  FieldPlan plan_;
  std::vector<Field> noticed_;  // every text field, for the code page's survey
  std::string scratch_;  // the decoded values of one record
  const char* record_ = nullptr;
  std::uint32_t left_ = 0;  // records of the run still at record_
  std::uint64_t next_ = 1;  // the record the next run starts with
};

bool Digit(char c) { return c >= '0' && c <= '9'; }

NumberForm CheckedDate(const char* s, int* year, int* month, int* day);

}  // namespace

namespace {

// The stored number when it is in JSON's form already: blanks, an optional
// '-', digits without a leading zero (or a lone 0), an optional point with
// digits after it, then blanks or a NUL. One pass over the bytes, no copy.
bool PlainNumber(const char* p, const char* end, std::string_view* text) {
  while (p < end && *p == ' ') ++p;
  const char* start = p;
  if (p < end && *p == '-') ++p;
  const char* digits = p;
  while (p < end && Digit(*p)) ++p;
  if (p == digits || (p - digits > 1 && *digits == '0')) return false;
  if (p < end && *p == '.') {
    const char* decimals = ++p;
    while (p < end && Digit(*p)) ++p;
    if (p == decimals) return false;
  }
  const char* last = p;
  while (p < end && *p == ' ') ++p;
  if (p < end && *p != '\0') return false;
  *text = std::string_view(start, static_cast<std::size_t>(last - start));
  return true;
}

}  // namespace

#if defined(__SSE2__)
namespace {

// PlainNumber on the sixteen bytes at p, of which the first n (at most 16)
// are the field: one mask a kind of byte, then the form read off the masks.
bool PlainNumber16(const char* p, std::size_t n, std::string_view* text) {
  __m128i v = bytes::Load16(p);
  unsigned inField = static_cast<unsigned>(_mm_movemask_epi8(bytes::FirstLanes(n)));
  __m128i fromZero = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  unsigned digits = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(fromZero, _mm_set1_epi8(9)), fromZero)));
  unsigned used = ~bytes::BytesEqual(v, ' ') & inField;
  if (used == 0) return false;
  unsigned first = static_cast<unsigned>(std::countr_zero(used));
  unsigned end = 32 - static_cast<unsigned>(std::countl_zero(used));
  unsigned span = (end == 32 ? ~0u : (1u << end) - 1) & ~((1u << first) - 1);
  unsigned minus = bytes::BytesEqual(v, '-') & span;
  unsigned point = bytes::BytesEqual(v, '.') & span;
  // Blanks only around the number, a '-' only first, at most one point.
  if ((span & ~used) != 0 || (span & ~(digits | minus | point)) != 0) return false;
  if ((minus & ~(1u << first)) != 0 || (point & (point - 1)) != 0) return false;
  unsigned lead = first + (minus != 0 ? 1 : 0);
  // Digits on both sides of a point, no leading zero before another digit.
  if (lead >= end || !(digits >> lead & 1u)) return false;
  if (point != 0 && (point >> (lead + 1) == 0 || (point << 1 & span) == 0 || (point << 1 & digits) == 0)) return false;
  if (p[lead] == '0' && lead + 1 < end && (digits >> (lead + 1) & 1u)) return false;
  *text = std::string_view(p + first, end - first);
  return true;
}

}  // namespace
#endif

NumberForm NormalNumberPadded(const char* stored, std::size_t n, char* out, std::string_view* text) {
#if defined(__SSE2__)
  if (n <= 16 && PlainNumber16(stored, n, text)) return NumberForm::kNumber;
#endif
  return NormalNumber(stored, n, out, text);
}

NumberForm NormalNumber(const char* stored, std::size_t n, char* out, std::string_view* text) {
  *text = {};
  if (PlainNumber(stored, stored + n, text)) return NumberForm::kNumber;
  const void* nul = std::memchr(stored, '\0', n);
  if (nul) n = static_cast<std::size_t>(static_cast<const char*>(nul) - stored);
  std::size_t b = 0;
  while (b < n && stored[b] == ' ') ++b;
  n = b + bytes::TrimmedLength(stored + b, n - b);
  if (b == n) return NumberForm::kBlank;
  const char* p = stored + b;
  const char* end = stored + n;
  bool allStars = true;
  for (const char* q = p; q < end; ++q) allStars = allStars && *q == '*';
  if (allStars) return NumberForm::kOverflow;
  if (n - b == 1 && *p == '?') return NumberForm::kBlank;
  char* o = out;
  if (*p == '+' || *p == '-') {
    if (*p == '-') *o++ = '-';
    ++p;
  }
  const char* intStart = p;
  while (p < end && Digit(*p)) ++p;
  const char* intEnd = p;
  const char* fracStart = p;
  const char* fracEnd = p;
  if (p < end && *p == '.') {
    fracStart = ++p;
    while (p < end && Digit(*p)) ++p;
    fracEnd = p;
  }
  if (intEnd == intStart && fracEnd == fracStart) return NumberForm::kUnreadable;
  const char* expStart = p;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    const char* digits = p;
    while (p < end && Digit(*p)) ++p;
    if (p == digits) return NumberForm::kUnreadable;
  }
  if (p != end) return NumberForm::kUnreadable;
  while (intStart + 1 < intEnd && *intStart == '0') ++intStart;
  if (intStart == intEnd) {
    *o++ = '0';
  } else {
    std::memcpy(o, intStart, static_cast<std::size_t>(intEnd - intStart));
    o += intEnd - intStart;
  }
  if (fracEnd > fracStart) {
    *o++ = '.';
    std::memcpy(o, fracStart, static_cast<std::size_t>(fracEnd - fracStart));
    o += fracEnd - fracStart;
  }
  // The exponent as written, letter case and sign too: "1.5E+03" is JSON
  // and SQL as it stands.
  if (end > expStart) {
    std::memcpy(o, expStart, static_cast<std::size_t>(end - expStart));
    o += end - expStart;
  }
  *text = std::string_view(out, static_cast<std::size_t>(o - out));
  return NumberForm::kNumber;
}

namespace {

// The byte at `pos` of the file, or -1 when it cannot be read.
int ByteAt(int handle, std::uint64_t pos) {
  unsigned char b = 0;
  std::size_t got = 0;
  return PlatReadAt(handle, pos, &b, 1, &got) == 0 && got == 1 ? b : -1;
}

}  // namespace

std::string RecordsPastCountWarning(int handle, std::uint64_t fileSize, std::uint64_t start, std::uint32_t counted,
                                    std::uint32_t length) {
  std::uint64_t end = start + std::uint64_t{counted} * length;
  if (length == 0 || fileSize < end + length) return "";
  // One end-of-file byte is no record: the one at the file's end, after
  // uncounted records, or else the one right after the counted records,
  // before a record cut short.
  std::uint64_t past = fileSize - end;
  if (ByteAt(handle, fileSize - 1) == 0x1A || ByteAt(handle, end) == 0x1A) --past;
  std::uint64_t whole = past / length;
  if (whole == 0) return "";
  return std::to_string(whole) + (whole == 1 ? " whole record lies" : " whole records lie") + " past the " +
         std::to_string(counted) + " its header counts: not converted";
}

NumberForm ReadDbfDate(const char* s, std::size_t n, int* year, int* month, int* day) {
  // Nearly every stored date is eight digits: tested as one word, and
  // anything else (blanks, a field of another width) goes the long way.
  if (n != 8) return ReadDbfDateGeneral(s, n, year, month, day);
  std::uint64_t w;
  std::memcpy(&w, s, 8);
  bool digits = ((w & bytes::kHighs) | ((w + bytes::Spread(0x7f - '9')) & bytes::kHighs) |
                 ((w - bytes::Spread('0')) & bytes::kHighs)) == 0;
  if (!digits || w == bytes::Spread('0')) return ReadDbfDateGeneral(s, n, year, month, day);
  return CheckedDate(s, year, month, day);
}

NumberForm ReadDbfDateGeneral(const char* s, std::size_t n, int* year, int* month, int* day) {
  bool blank = true;
  for (std::size_t i = 0; i < n; ++i) blank = blank && (IsBlankByte(s[i]) || s[i] == '0');
  if (blank) return NumberForm::kBlank;
  if (n < 8) return NumberForm::kUnreadable;
  for (std::size_t i = 0; i < 8; ++i) {
    if (!Digit(s[i])) return NumberForm::kUnreadable;
  }
  for (std::size_t i = 8; i < n; ++i) {
    if (!IsBlankByte(s[i])) return NumberForm::kUnreadable;
  }
  return CheckedDate(s, year, month, day);
}

namespace {

// Eight digits "YYYYMMDD" as a date of the calendar, or kUnreadable.
NumberForm CheckedDate(const char* s, int* year, int* month, int* day) {
  int y = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
  int m = (s[4] - '0') * 10 + (s[5] - '0');
  int d = (s[6] - '0') * 10 + (s[7] - '0');
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return NumberForm::kUnreadable;
  *year = y;
  *month = m;
  *day = d;
  return NumberForm::kNumber;
}

// A plain dBase III+ table, the common case, takes the fast reader: no
// memo file, only the five types of dBase III+, and fields that fill the
// record as their one-byte widths say (no wide C field). Any other goes
// through the family reader.
bool PlainDbase3(const DBdbf_Header* tbl) {
  if (tbl->pad01 != 0x03) return false;
  std::size_t length = 1;
  for (const DBdbf_Field* f = tbl->Fields->Next; f != nullptr; f = f->Next) {
    if (std::strchr("CNFDL", f->Type) == nullptr || f->Type == '\0') return false;
    length += f->Size;
  }
  return length == tbl->RecordLength;
}

// The field names of a table, for the survey of its text.
void SurveyNames(const DBdbf_Header* tbl, TextSurvey* survey) {
  for (const DBdbf_Field* f = tbl->Fields->Next; f != nullptr; f = f->Next) {
    std::size_t n = strnlen(f->Name, sizeof f->Name);
    survey->Look(f->Name, n, n == sizeof f->Name);
  }
}

// The C fields of every record, deleted ones too. A run of records
// without a byte above 0x7F has nothing to say; the survey stops once the
// text is known not to be UTF-8. A record that cannot be read ends it,
// and the conversion reports that record.
void SurveyRecords(DBdbf_Header* tbl, TextSurvey* survey) {
  std::vector<Field> texts;
  std::size_t offset = tbl->Fields->Size;
  for (const DBdbf_Field* f = tbl->Fields->Next; f != nullptr; f = f->Next) {
    if (ReadingOf(f->Type) == Reading::kText) texts.push_back({offset, f->Size, Reading::kText, 0});
    offset += f->Size;
  }
  for (std::uint32_t next = 1; next <= tbl->RecordCnt && !texts.empty() && !survey->Known();) {
    std::uint32_t run = 0;
    const char* record = ReadDBrun(tbl, next, tbl->RecordCnt - next + 1, &run);
    if (record == nullptr || run == 0) return;
    next += run;
    if (NoHighByte(record, std::size_t{run} * tbl->RecordLength)) continue;
    for (std::uint32_t r = 0; r < run && !survey->Known(); ++r, record += tbl->RecordLength) {
      for (const Field& f : texts) survey->Look(record + f.offset, f.size, true);
    }
  }
}

// The same through a handle of its own, which leaves the reader's place.
void SurveyRecordsAt(const std::string& path, TextSurvey* survey) {
  if (DBdbf_Header* tbl = OpenDBread(path.c_str())) {
    SurveyRecords(tbl, survey);
    CloseDB(tbl);
  }
}

}  // namespace

std::unique_ptr<TableReader> OpenDbfTable(const std::string& path, const Options& options, Warnings& warnings,
                                          std::string* error) {
  DBdbf_Header* tbl = OpenDBread(path.c_str());
  if (tbl == nullptr && DBerror != DBerr_NoMemory) return OpenFamilyTable(path, options, warnings, error);
  if (tbl != nullptr && !PlainDbase3(tbl)) {
    CloseDB(tbl);
    return OpenFamilyTable(path, options, warnings, error);
  }
  if (tbl == nullptr) {
    *error = DBerror == DBerr_NoMemory ? "not enough memory to open it"
                                       : std::string("its header or field list is damaged (") +
                                             DBerror_Text[DBerror] + "): the table cannot be read";
    return nullptr;
  }
  std::uint8_t ldid = tbl->pad02[29 - 12];
  CodePageChoice cp = ChooseDbfCodePage(options.encoding, path, ldid);
  TextSurvey names;
  SurveyNames(tbl, &names);
  std::unique_ptr<TextDecoder> decoder = OpenTableDecoder(
      &cp, options, warnings, names, [path](TextSurvey* survey) { SurveyRecordsAt(path, survey); }, error);
  if (decoder == nullptr) {
    CloseDB(tbl);
    return nullptr;
  }
  auto reader = std::make_unique<DbfReader>(tbl, std::move(decoder), options, warnings);
  reader->Describe(path, cp);
  return reader;
}
