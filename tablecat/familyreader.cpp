// dBase-family records into values, through dblib's family calls.
#include "tablecat/familyreader.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "bytes/textrule.h"
#include "dblib/family.h"
#include "tablecat/codepage.h"
#include "tablecat/textreader.h"
#include "tablecat/dbfreader.h"

namespace {

// The field's counted warning for a stored value dblib could not read.
WarningKind InvalidKind(const DBfamField& f, const DBfamValue& v) {
  // A memo field reports memo damage whatever its type letter, so this test comes before the
  // switch.
  if (f.memo) return WarningKind::kMemoDamaged;
  switch (f.type) {
    case 'N':
    // dblib's reason text is compared word for word: if it were reworded there, overflows would be
    // counted here as bad numbers.
    case 'F': return std::strcmp(v.why, "an overflow mark") == 0 ? WarningKind::kOverflow : WarningKind::kBadNumber;
    case 'D':
    case 'T':
    case '@': return WarningKind::kBadDate;
    case 'L': return WarningKind::kBadLogical;
    case 'C': case 'V': case 'Q': case 'I': case '+': case 'Y': case 'B': case 'O': return WarningKind::kBadValue;
    default: return WarningKind::kTypeNotRead;
  }
}

// The text fields of a table for the survey: C as stored (up to its
// first NUL), V as dblib cuts it to its length.
bool SurveyedField(const DBfamField& f) { return !f.hidden && !f.binary && (f.type == 'C' || f.type == 'V'); }

// A shown field: its descriptor and its column.
struct Shown {
  // Points into the open table's own field list, so it holds only while that table stays open.
  const DBfamField* field;
  std::size_t column;
};

// A memo of this record, copied out of dblib's memo buffer (which the
// next memo reuses) into the reader's own; its view is made once all the
// record's memos are in, since the copy may move the buffer.
struct PendingMemo {
  std::size_t column;
  std::size_t at, size;
};

class FamilyReader : public TextReader {
 public:
  FamilyReader(DBfamTable* t, std::unique_ptr<TextDecoder> decoder, const Options& options, Warnings& warnings)
      : TextReader(std::move(decoder), options, warnings), t_(t) {}
  ~FamilyReader() override { DBfamClose(t_); }

  void Describe(const std::string& path, const CodePageChoice& cp) {
    DescribeTable(path, "dbf", cp);
    info_.version = DbfVersionText(t_->info.versionName, t_->info.version);
    info_.records = t_->info.recordCount;
    AddMarkColumn();
    std::size_t room = 64;
    for (const DBfamField& f : t_->fields) {
      // Hidden fields are never shown, but dos writes every field, as
      // basetext does.
      if (f.hidden && !storedOnly_) continue;
      shown_.push_back({&f, info_.columns.size()});
      room += TextDecoder::DecodedRoom(f.width) + 24;
      Column c = NamedColumn(f.name, sizeof f.name, f.type);
      c.width = static_cast<int>(f.width);
      c.decimals = f.decimals;
      c.unbounded = f.memo || f.binary || f.type == 'Q' || f.type == '0';
      c.binary = f.binary && (f.memo || f.type == 'C' || f.type == 'V' || f.type == 'Q');
      info_.columns.push_back(c);
    }
    MakeNamesUnique(info_.columns);
    noticed_ = shown_;
    scratch_.resize(room);
    // The dos formatters read up to 32 bytes past a field's end.
    record_.assign(std::size_t{t_->info.recordLength} + 32, ' ');
    warnings_.SetFields(info_.columns.size());
  }

  Step Next(Row& row) override {
    while (next_ <= t_->info.recordCount) {
      const unsigned char* rec = DBfamRecord(t_, next_);
      if (rec == nullptr) {
        error_ = "the file ends inside record " + std::to_string(next_) + " of the " +
                 std::to_string(t_->info.recordCount) +
                 " its header promises: the table is cut short or damaged, and was not converted";
        return Step::kFailed;
      }
      ++next_;
      ++done_;
      row.deleted = DBfamDeleted(rec);
      if (row.deleted && mode_ == DeletedMode::kSkip) {
        // Its text counts all the same toward a code page still undecided.
        const char* bytes = reinterpret_cast<const char*>(rec);
        for (const Shown& s : noticed_) {
          if (SurveyedField(*s.field)) decoder_->Notice(bytes + s.field->offset, s.field->width);
        }
        continue;
      }
      std::memcpy(record_.data(), rec, t_->info.recordLength);
      Values(row);
      return Step::kRow;
    }
    std::string past = RecordsPastCountWarning(t_->fd, t_->fileSize, t_->info.headerLength, t_->info.recordCount,
                                               t_->info.recordLength);
    if (!past.empty()) warnings_.Say(past);
    return Step::kEnd;
  }

  // Only the chosen fields are decoded, memos too: a memo not shown is
  // never read.
  void KeepColumns(const std::vector<std::size_t>& picks) override {
    std::vector<Shown> kept;
    for (std::size_t j = mark_; j < picks.size(); ++j) kept.push_back({shown_[picks[j] - mark_].field, j});
    shown_ = std::move(kept);
  }

 private:
  void Values(Row& row) {
    row.values.resize(info_.columns.size());
    if (mark_) {
      row.values[0].kind = ValueKind::kLogical;
      row.values[0].flag = row.deleted;
    }
    const unsigned char* rec = record_.data();
    char* o = scratch_.data();
    memos_.clear();
    pending_.clear();
    for (const Shown& s : shown_) {
      const DBfamField& f = *s.field;
      Value& v = row.values[s.column];
      v.stored = std::string_view(reinterpret_cast<const char*>(rec) + f.offset, f.width);
      // The caller may pass the same row again, so the last record's kind is cleared: Read does
      // not set it for null or unreadable values, which then come out as null.
      v.kind = ValueKind::kNull;
      v.text = {};
      // dos formats the stored bytes themselves, as basetext does.
      if (!storedOnly_) o = Read(f, s.column, DBfamDecode(t_, f, rec), v, o);
    }
    for (const PendingMemo& m : pending_) row.values[m.column].text = std::string_view(memos_.data() + m.at, m.size);
  }

  char* Read(const DBfamField& f, std::size_t column, const DBfamValue& d, Value& v, char* o) {
    switch (d.kind) {
      case DBfamKind::kNull: return o;
      case DBfamKind::kInvalid: warnings_.Count(column, InvalidKind(f, d)); return o;
      case DBfamKind::kText: return DecodeText(column, reinterpret_cast<const char*>(d.data), d.size, v, o);
      case DBfamKind::kBytes:
        v.kind = ValueKind::kBinary;
        v.text = std::string_view(reinterpret_cast<const char*>(d.data), d.size);
        return o;
      case DBfamKind::kDigits: {
        NumberForm form = NormalNumber(reinterpret_cast<const char*>(d.data), d.size, o, &v.text);
        if (form != NumberForm::kNumber) return o;
        v.kind = ValueKind::kDecimal;
        return v.text.data() == o ? o + v.text.size() : o;
      }
      case DBfamKind::kInt:
        v.kind = ValueKind::kInteger;
        v.integer = d.integer;
        return o;
      case DBfamKind::kDouble:
        v.kind = ValueKind::kDouble;
        v.real = d.real;
        return o;
      case DBfamKind::kCurrency: {
        std::size_t n = CurrencyText(d.integer, o);
        v.kind = ValueKind::kDecimal;
        v.text = std::string_view(o, n);
        return o + n;
      }
      case DBfamKind::kDate:
      case DBfamKind::kDateTime:
        v.kind = d.kind == DBfamKind::kDate ? ValueKind::kDate : ValueKind::kDateTime;
        v.year = d.year;
        v.month = d.month;
        v.day = d.day;
        v.millis = static_cast<std::int32_t>(d.msec);
        return o;
      case DBfamKind::kLogical:
        v.kind = ValueKind::kLogical;
        v.flag = d.logical;
        return o;
      case DBfamKind::kMemo: Memo(f, column, d.block, v); return o;
    }
    return o;
  }

  void Memo(const DBfamField& f, std::size_t column, std::uint32_t block, Value& v) {
    DBfamMemoValue m;
    switch (DBfamMemo(t_, f, block, &m)) {
      // Only a memo file left unread gets here (one that is missing fails
      // the table at open), and --no-memo's one warning said so.
      case DBfamMemoResult::kMissing: return;
      case DBfamMemoResult::kDamaged: warnings_.Count(column, WarningKind::kMemoDamaged); return;
      case DBfamMemoResult::kOk: break;
    }
    std::size_t at = memos_.size();
    if (m.binary) {
      v.kind = ValueKind::kBinary;
      memos_.append(reinterpret_cast<const char*>(m.data), m.size);
    } else {
      v.kind = ValueKind::kText;
      const char* s = reinterpret_cast<const char*>(m.data);
      if (keepsAscii_ && PlainAscii(s, m.size)) {
        memos_.append(s, m.size);
      } else {
        memos_.resize(at + TextDecoder::DecodedRoom(m.size));
        std::uint64_t undefined = 0;
        std::size_t len = decoder_->Decode(s, m.size, memos_.data() + at, &undefined);
        if (undefined) warnings_.Count(column, WarningKind::kUndefinedByte, undefined);
        memos_.resize(at + len);
      }
    }
    pending_.push_back({column, at, memos_.size() - at});
  }

  DBfamTable* t_;
  std::vector<Shown> shown_;    // the shown fields, in the order of their columns
  std::vector<Shown> noticed_;  // every field of the table's description, for the code page's survey
  std::vector<unsigned char> record_;  // the record, with the dos formatters' slack
  std::string scratch_;                // the decoded values of one record
  std::string memos_;                  // the memos of one record
  std::vector<PendingMemo> pending_;
  std::uint32_t next_ = 1;
};

// dos writes a memo field's stored block number, --schema and --info no value:
// neither reads a memo, so neither needs the file.
DBfamMemoUse MemoUse(const Options& options) {
  bool memosShown = options.format != Format::kDos && !options.schema && !options.info;
  return memosShown && !options.noMemo ? DBfamMemoUse::kRead : DBfamMemoUse::kLeave;
}

// A table whose memos cannot be read is not converted: fields written
// empty that hold text in the table would pass for empty ones. --no-memo
// asks for exactly that, and is told once that it was done.
bool MemoFileServes(const DBfamTable* t, const Options& options, Warnings& warnings, std::string* error) {
  switch (t->memoState) {
    case DBfamMemoState::kNotNeeded:
    case DBfamMemoState::kOpen: return true;
    case DBfamMemoState::kLeft:
      if (options.noMemo && !options.schema && !options.info) warnings.Say("--no-memo: its memo fields are written as null");
      return true;
    case DBfamMemoState::kMissing:
    case DBfamMemoState::kAmbiguous:
    case DBfamMemoState::kUnusable: break;
  }
  *error = t->memoTrouble + "; --no-memo converts it with empty memo fields";
  return false;
}

// One text field of a record for the survey.
void SurveyField(const DBfamTable* t, const DBfamField& f, const unsigned char* rec, TextSurvey* survey) {
  if (f.type == 'C') {
    survey->Look(reinterpret_cast<const char*>(rec) + f.offset, f.width, true);
    return;
  }
  DBfamValue v = DBfamDecode(t, f, rec);
  if (v.kind == DBfamKind::kText) survey->Look(reinterpret_cast<const char*>(v.data), v.size, v.size == f.width);
}

// The text memos of every record, for a table whose other text is ASCII.
void SurveyMemos(DBfamTable* t, TextSurvey* survey) {
  for (std::uint32_t r = 1; r <= t->info.recordCount && !survey->Known(); ++r) {
    const unsigned char* rec = DBfamRecord(t, r);
    if (rec == nullptr) return;
    for (const DBfamField& f : t->fields) {
      if (f.hidden || !f.memo) continue;
      DBfamValue v = DBfamDecode(t, f, rec);
      DBfamMemoValue m;
      if (v.kind != DBfamKind::kMemo || DBfamMemo(t, f, v.block, &m) != DBfamMemoResult::kOk || m.binary) continue;
      survey->Look(reinterpret_cast<const char*>(m.data), m.size, false);
      // A memo re-reads the table's window: the record is fetched again.
      rec = DBfamRecord(t, r);
      if (rec == nullptr) return;
    }
  }
}

// The shown field names of a table, for the survey of its text.
void SurveyNames(const DBfamTable* t, TextSurvey* survey) {
  for (const DBfamField& f : t->fields) {
    if (f.hidden) continue;
    std::size_t n = strnlen(f.name, sizeof f.name);
    survey->Look(f.name, n, n == sizeof f.name - 1);
  }
}

// The C and V fields of every record, deleted ones too, then, when all
// of that is ASCII, the text memos. A record without a byte above 0x7F
// has nothing to say; the survey stops once the text is known not to be
// UTF-8. A record that cannot be read ends it, and the conversion
// reports that record.
void SurveyRecords(DBfamTable* t, TextSurvey* survey) {
  bool texts = false, memos = false;
  for (const DBfamField& f : t->fields) {
    texts = texts || SurveyedField(f);
    memos = memos || (f.memo && !f.hidden);
  }
  for (std::uint32_t r = 1; texts && r <= t->info.recordCount && !survey->Known(); ++r) {
    const unsigned char* rec = DBfamRecord(t, r);
    if (rec == nullptr) return;
    if (NoHighByte(reinterpret_cast<const char*>(rec), t->info.recordLength)) continue;
    for (const DBfamField& f : t->fields) {
      if (SurveyedField(f)) SurveyField(t, f, rec, survey);
    }
  }
  if (memos && survey->Ascii()) SurveyMemos(t, survey);
}

// The same through a handle of its own, which leaves the reader's place.
void SurveyRecordsAt(const std::string& path, TextSurvey* survey) {
  DBfamOpenFail fail = DBfamOpenFail::kNone;
  std::string why;
  if (DBfamTable* t = DBfamOpen(path.c_str(), &fail, &why)) {
    SurveyRecords(t, survey);
    DBfamClose(t);
  }
}

}  // namespace

// Splits the amount into whole and fraction: -12345 gives 1 and 2345, written -1.2345. No zero
// byte ends the text, so callers need the returned length. The lowest 64-bit value,
// -922337203685477.5808, takes all 21 bytes.
std::size_t CurrencyText(std::int64_t tenThousandths, char* out) {
  char* o = out;
  std::uint64_t magnitude = static_cast<std::uint64_t>(tenThousandths);
  if (tenThousandths < 0) {
    *o++ = '-';
    // Negated as unsigned, since the lowest 64-bit value has no positive counterpart in the signed
    // type.
    magnitude = ~magnitude + 1;
  }
  std::uint64_t whole = magnitude / 10000;
  auto fraction = static_cast<unsigned>(magnitude % 10000);
  char digits[20];
  int n = 0;
  // Digits come out last first and are turned round below. The body runs at least once, so an
  // amount of 5 gives 0.0005, not .0005.
  do {
    digits[n++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  while (n > 0) *o++ = digits[--n];
  *o++ = '.';
  // Dividing by 1000, 100, 10 and 1 keeps the leading zeros: a fraction of 50 is written 0050.
  for (unsigned div = 1000; div > 0; div /= 10) *o++ = static_cast<char>('0' + fraction / div % 10);
  return static_cast<std::size_t>(o - out);
}

std::string DbfVersionText(const char* name, unsigned versionByte) {
  char text[64];
  std::snprintf(text, sizeof text, "%s (0x%02x)", name, versionByte & 0xFF);
  return text;
}

std::unique_ptr<TableReader> OpenFamilyTable(const std::string& path, const Options& options, Warnings& warnings,
                                             std::string* error) {
  DBfamOpenFail fail = DBfamOpenFail::kNone;
  std::string why;
  DBfamTable* t = DBfamOpen(path.c_str(), &fail, &why, MemoUse(options));
  if (t == nullptr) {
    *error = fail == DBfamOpenFail::kRefused ? why + ": not converted" : why + ": the table cannot be read";
    return nullptr;
  }
  if (!MemoFileServes(t, options, warnings, error)) {
    DBfamClose(t);
    return nullptr;
  }
  CodePageChoice cp = ChooseDbfCodePage(options.encoding, path, t->info.languageDriver);
  TextSurvey names;
  SurveyNames(t, &names);
  std::unique_ptr<TextDecoder> decoder = OpenTableDecoder(
      &cp, options, warnings, names, [path](TextSurvey* survey) { SurveyRecordsAt(path, survey); }, error);
  if (decoder == nullptr) {
    DBfamClose(t);
    return nullptr;
  }
  auto reader = std::make_unique<FamilyReader>(t, std::move(decoder), options, warnings);
  reader->Describe(path, cp);
  return reader;
}
