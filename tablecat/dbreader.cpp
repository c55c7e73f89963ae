// .DB records into values, through the engine's public calls alone.
#include "tablecat/dbreader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "engine/core/px.h"
#include "platform/platform.h"
#include "tablecat/codepage.h"
#include "tablecat/textreader.h"

namespace {

// Also the stride between the alpha buffers in alpha_, and the length Describe allows for a field
// name.
constexpr PXINT16 kTextSize = 512;  // the alpha and name buffers, as the DOS export has them
constexpr PXINT16 kTypeSize = 8;
constexpr std::int32_t kLastDay = 3652059;  // 31 December 9999

enum class Reading : std::uint8_t { kAlpha, kNumber, kLong, kDate, kNotRead };

// The type code of a long field: its type text is a number's "N".
constexpr PXINT16 kLongCode = 4;

struct Field {
  Reading reading;
  std::size_t alpha;   // its alpha buffer, for kAlpha
  FIELDHANDLE handle;  // the engine's number of the field
};

// The engine is started once in a process, before its first table.
void StartEngine() {
  static bool started = false;
  if (!started) PXINIT();
  started = true;
}

class DbReader : public TextReader {
 public:
  DbReader(TABLEHANDLE tbl, std::unique_ptr<TextDecoder> decoder, const Options& options, Warnings& warnings)
      : TextReader(std::move(decoder), options, warnings), tbl_(tbl) {}
  ~DbReader() override {
    if (rec_ != 0) PXRECBUFCLOSE(rec_);
    PXTBLCLOSE(tbl_);
  }

  // False with error_ set when the table cannot be described.
  bool Describe(const std::string& path, std::uint8_t fileVersion, const CodePageChoice& cp) {
    DescribeTable(path, "db", cp);
    info_.version = std::to_string(fileVersion);
    PXINT16 count = 0, keys = 0;
    RECORDNUMBER records = 0;
    PXCODE rc = PXRECNFLDS(tbl_, &count);
    if (rc == 0) rc = PXKEYNFLDS(tbl_, &keys);
    if (rc == 0) rc = PXTBLNRECS(tbl_, &records);
    if (rc == 0) rc = PXRECBUFOPEN(tbl_, &rec_);
    if (rc != 0) return Failed(rc);
    info_.records = records > 0 ? static_cast<std::uint64_t>(records) : 0;
    std::size_t room = 64;
    for (PXINT16 x = 1; x <= count; ++x) {
      char name[kTextSize] = {};
      char type[kTypeSize] = {};
      PXINT16 code = 0, width = 0;
      rc = PXFLDNAME(tbl_, static_cast<FIELDHANDLE>(x), kTextSize, name);
      if (rc == 0) rc = PXFLDTYPE(tbl_, static_cast<FIELDHANDLE>(x), kTypeSize, type);
      if (rc == 0) rc = PXFLDCODE(tbl_, static_cast<FIELDHANDLE>(x), &code, &width);
      if (rc != 0) return Failed(rc);
      Column c;
      c.storedName = decoder_->DecodeOnce(name, std::strlen(name));
      c.name = c.storedName;
      c.type = type[0] == 'A' ? "A" : type;
      c.key = x <= keys;
      Field f{Reading::kNotRead, 0, static_cast<FIELDHANDLE>(x)};
      switch (type[0]) {
        case 'A':
          f = {Reading::kAlpha, alphaCount_++, static_cast<FIELDHANDLE>(x)};
          c.width = std::atoi(type + 1);
          room += TextDecoder::DecodedRoom(static_cast<std::size_t>(c.width)) + 8;
          break;
        case 'N':
          if (code == kLongCode) {
            // A long is a whole number: an integer everywhere, under a
            // letter of its own. dos formats it as the export does, from
            // the getter's double.
            c.type = "I";
            if (!storedOnly_) {
              f.reading = Reading::kLong;
              break;
            }
          }
          f.reading = Reading::kNumber;
          break;
        case '$':
        case 'S': f.reading = Reading::kNumber; break;
        case 'D': f.reading = Reading::kDate; break;
        default: break;
      }
      fields_.push_back(f);
      info_.columns.push_back(c);
    }
    MakeNamesUnique(info_.columns);
    alpha_.assign(alphaCount_ * kTextSize, '\0');
    scratch_.resize(room);
    warnings_.SetFields(info_.columns.size());
    return true;
  }

  Step Next(Row& row) override {
    // done_ counts the records already delivered, so 0 means the cursor has yet to be placed on
    // the first one.
    PXCODE rc = done_ == 0 ? PXRECFIRST(tbl_) : PXRECNEXT(tbl_);
    if (rc == PXERR_TABLEEMPTY || rc == PXERR_ENDOFTABLE) return Step::kEnd;
    if (rc == 0) rc = PXRECGET(tbl_, rec_);
    if (rc != 0) {
      // done_ has not been raised yet, so the record that failed is done_ + 1.
      Failed(rc, done_ + 1);
      return Step::kFailed;
    }
    ++done_;
    row.deleted = false;
    row.values.resize(fields_.size());
    // Read returns the first free byte after what it wrote, so the decoded texts of a record lie
    // one after another without overlapping.
    char* o = scratch_.data();
    for (std::size_t i = 0; i < fields_.size(); ++i) o = Read(i, row.values[i], o);
    return Step::kRow;
  }

  // Only the chosen fields are fetched from the record buffer.
  void KeepColumns(const std::vector<std::size_t>& picks) override {
    std::vector<Field> kept;
    for (std::size_t p : picks) kept.push_back(fields_[p]);
    fields_ = std::move(kept);
  }

 private:
  // Returns false every time, so that Describe can return it directly. Records count from 1, which
  // leaves 0 to mean that no record is concerned.
  bool Failed(PXCODE rc, std::uint64_t record = 0) {
    error_ = std::string("the table engine reports \"") + PXERRMSG(rc) + "\"";
    if (record != 0) error_ += " at record " + std::to_string(record);
    error_ += ": the table was not converted";
    return false;
  }

  char* Read(std::size_t i, Value& v, char* o) {
    FIELDHANDLE x = fields_[i].handle;
    v.kind = ValueKind::kNull;
    PXINT16 blank = 0;
    switch (fields_[i].reading) {
      case Reading::kAlpha: {
        char* buf = alpha_.data() + fields_[i].alpha * kTextSize;
        buf[0] = '\0';
        PXGETALPHA(rec_, x, kTextSize, buf);
        v.stored = std::string_view(buf, kTextSize);
        v.kind = ValueKind::kText;
        // dos formats the getter's buffer itself, as paratext does.
        if (storedOnly_) return o;
        return DecodeText(i, buf, strnlen(buf, kTextSize), v, o);
      }
      case Reading::kNumber: {
        v.storedReal = 0;
        PXGETDOUB(rec_, x, &v.storedReal);
        // A blank number reads as a value that is not finite: only such a
        // value needs the blank test, to tell a blank from a stored NaN.
        if (!std::isfinite(v.storedReal)) {
          if (storedOnly_) return o;
          PXFLDBLANK(rec_, x, &blank);
          if (!blank) warnings_.Count(i, WarningKind::kBadNumber);
          return o;
        }
        v.kind = ValueKind::kDouble;
        v.real = v.storedReal;
        return o;
      }
      case Reading::kLong: {
        PXINT32 n = 0;
        PXGETLONG(rec_, x, &n);
        // A blank long reads as the one value no long is stored as.
        if (n == std::numeric_limits<PXINT32>::min()) return o;
        v.kind = ValueKind::kInteger;
        v.integer = n;
        return o;
      }
      case Reading::kDate: {
        DATE day = 0;
        PXGETDATE(rec_, x, &day);
        v.storedDay = day;
        // A blank date reads as a day before the first, as dos writes it.
        if (day <= 0) {
          if (storedOnly_) return o;
          PXFLDBLANK(rec_, x, &blank);
          if (!blank) warnings_.Count(i, WarningKind::kBadDate);
          return o;
        }
        PXINT16 month = 0, mday = 0, year = 0;
        PXDATEDECODE(day, &month, &mday, &year);
        v.year = year;
        v.month = month;
        v.day = mday;
        if (day > kLastDay) {
          warnings_.Count(i, WarningKind::kBadDate);
          return o;
        }
        v.kind = ValueKind::kDate;
        return o;
      }
      case Reading::kNotRead:
        warnings_.Count(i, WarningKind::kTypeNotRead);
        return o;
    }
    return o;
  }

  TABLEHANDLE tbl_;
  RECORDHANDLE rec_ = 0;
  std::vector<Field> fields_;
  std::size_t alphaCount_ = 0;
  std::vector<char> alpha_;  // one getter buffer per alpha field
  std::string scratch_;      // the decoded text of one record
};

// The engine refuses a keyed table whose index several files could be,
// none named as the table is, without naming them: this names them, or is
// empty when that was not why.
std::string IndexTies(const std::string& path) {
  std::string px;
  std::vector<std::string> ties;
  if (PlatSiblingHost(path.c_str(), "PX", &px, &ties) != PLAT_ENOTUNIQUE) return "";
  std::string names;
  for (const std::string& tie : ties) names += (names.empty() ? "" : ", ") + tie.substr(tie.rfind('/') + 1);
  return "several files could be its primary index (" + names + "), none named as the table is: not converted";
}

// A field's name and type through the engine's calls; false when they fail.
bool FieldNameAndType(TABLEHANDLE tbl, PXINT16 x, char (&name)[kTextSize], char (&type)[kTypeSize]) {
  return PXFLDNAME(tbl, static_cast<FIELDHANDLE>(x), kTextSize, name) == 0 &&
         PXFLDTYPE(tbl, static_cast<FIELDHANDLE>(x), kTypeSize, type) == 0;
}

// The field names of a table, for the survey of its text.
void SurveyNames(TABLEHANDLE tbl, TextSurvey* survey) {
  PXINT16 count = 0;
  if (PXRECNFLDS(tbl, &count) != 0) return;
  for (PXINT16 x = 1; x <= count; ++x) {
    char name[kTextSize] = {};
    char type[kTypeSize] = {};
    if (!FieldNameAndType(tbl, x, name, type)) return;
    survey->Look(name, std::strlen(name), false);
  }
}

// The alpha values of every record, through the same public calls as the
// reader, in a record buffer of its own; the table's current record is
// made current again at the end, so that the reader goes on from it (or,
// before its first step, starts from the first). The survey stops once
// the text is known not to be UTF-8; a call that fails ends it, and the
// conversion reports the failure.
void SurveyRecords(TABLEHANDLE tbl, TextSurvey* survey) {
  PXINT16 count = 0;
  RECORDHANDLE rec = 0;
  RECORDNUMBER at = 0;
  bool placed = PXRECNUM(tbl, &at) == 0 && at > 0;
  if (PXRECNFLDS(tbl, &count) != 0 || PXRECBUFOPEN(tbl, &rec) != 0) return;
  std::vector<std::pair<FIELDHANDLE, std::size_t>> alphas;  // field, width
  for (PXINT16 x = 1; x <= count; ++x) {
    char name[kTextSize] = {};
    char type[kTypeSize] = {};
    if (!FieldNameAndType(tbl, x, name, type)) break;
    if (type[0] == 'A') alphas.emplace_back(static_cast<FIELDHANDLE>(x), static_cast<std::size_t>(std::atoi(type + 1)));
  }
  std::vector<char> buf(kTextSize);
  for (PXCODE rc = alphas.empty() ? 1 : PXRECFIRST(tbl); rc == 0 && !survey->Known(); rc = PXRECNEXT(tbl)) {
    if (PXRECGET(tbl, rec) != 0) break;
    for (const auto& [x, width] : alphas) {
      buf[0] = '\0';
      PXGETALPHA(rec, x, kTextSize, buf.data());
      std::size_t n = strnlen(buf.data(), kTextSize);
      survey->Look(buf.data(), n, n == width);
    }
  }
  PXRECBUFCLOSE(rec);
  if (placed) PXRECGOTO(tbl, at);
}

}  // namespace

std::unique_ptr<TableReader> OpenDbTable(const std::string& path, std::uint8_t fileVersion, const Options& options,
                                         Warnings& warnings, std::string* error) {
  StartEngine();
  TABLEHANDLE tbl = 0;
  PXINT16 indexMissing = 0;
  if (PXCODE rc = PXTBLOPENHOST(path.c_str(), &tbl, &indexMissing); rc != 0) {
    *error = IndexTies(path);
    if (error->empty()) *error = std::string("the table engine cannot open it: ") + PXERRMSG(rc);
    return nullptr;
  }
  if (indexMissing) {
    warnings.Say("its primary index (.PX) is missing: the table is read unkeyed, in the order of its blocks");
  }
  CodePageChoice cp = ChooseDbCodePage(options.encoding);
  TextSurvey names;
  SurveyNames(tbl, &names);
  std::unique_ptr<TextDecoder> decoder = OpenTableDecoder(
      &cp, options, warnings, names, [tbl](TextSurvey* survey) { SurveyRecords(tbl, survey); }, error);
  if (decoder == nullptr) {
    PXTBLCLOSE(tbl);
    return nullptr;
  }
  auto reader = std::make_unique<DbReader>(tbl, std::move(decoder), options, warnings);
  if (!reader->Describe(path, fileVersion, cp)) {
    *error = reader->Error();
    return nullptr;
  }
  return reader;
}
