// The readers' shared start of a table and decoding of its text.
#include "tablecat/textreader.h"

#include <cstring>

// Gives the table readers their common steps, from opening a decoder to turning stored bytes into
// text values. OpenTableDecoder makes the decoder that the constructor takes over, and the
// constructor queries it at once, so it must not be null. AddMarkColumn and ChooseFields then
// shape info_.columns, whose order the column numbers passed to DecodeText follow.
TextReader::TextReader(std::unique_ptr<TextDecoder> decoder, const Options& options, Warnings& warnings)
    : decoder_(std::move(decoder)),
      warnings_(warnings),
      mode_(options.deleted),
      storedOnly_(options.format == Format::kDos && !options.schema),
      keepsAscii_(decoder_->KeepsAscii()) {}

void TextReader::DescribeTable(const std::string& path, const char* format, const CodePageChoice& cp) {
  info_.table = TableName(path);
  info_.file = path;
  info_.format = format;
  info_.codepage = cp.name;
  info_.codepageFrom = cp.from;
  // The code page can be settled after this call, so the callback rewrites both fields then. It
  // captures this, so the reader must not move while the decoder may still call it.
  decoder_->WhenSettled([this](const CodePageChoice& settled) {
    info_.codepage = settled.name;
    info_.codepageFrom = settled.from;
  });
}

void TextReader::AddMarkColumn() {
  // mark_ also serves as the index of the table's first own field. The column is appended, so this
  // must run before those fields are added.
  mark_ = mode_ == DeletedMode::kMark ? 1 : 0;
  if (mark_) info_.columns.push_back({"_deleted", "_deleted", "_deleted", -1, -1, false});
}

Column TextReader::NamedColumn(const char* name, std::size_t most, char type) {
  Column c;
  // strnlen lets a name fill all its `most` bytes without a terminating zero.
  c.storedName = decoder_->DecodeOnce(name, strnlen(name, most));
  c.name = c.storedName;
  c.type = std::string(1, type);
  return c;
}

namespace {

// Folds ASCII letters only; other UTF-8 bytes must match exactly.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool TextReader::ChooseFields(const std::vector<std::string>& names, std::string* error) {
  // Picks follow the order asked for, and a name given twice is picked twice. With the mark column
  // and fields A and B, the names "b", "a" give 0, 2, 1.
  std::vector<std::size_t> picks;
  if (mark_) picks.push_back(0);
  std::string missing;
  for (const std::string& name : names) {
    std::size_t i = mark_;
    while (i < info_.columns.size() && !SameName(info_.columns[i].name, name)) ++i;
    if (i < info_.columns.size()) picks.push_back(i);
    else missing += (missing.empty() ? "" : ", ") + name;
  }
  // Nothing has been changed yet, so a failed choice leaves the columns as they were.
  if (!missing.empty()) {
    std::string all;
    for (std::size_t i = mark_; i < info_.columns.size(); ++i) all += (i > mark_ ? ", " : "") + info_.columns[i].name;
    *error = "has no field " + missing + " (its fields: " + all + "): not converted";
    return false;
  }
  std::vector<Column> chosen;
  chosen.reserve(picks.size());
  for (std::size_t p : picks) chosen.push_back(info_.columns[p]);
  info_.columns = std::move(chosen);
  // This also zeroes the counters, so the choice must come before values are counted.
  warnings_.SetFields(info_.columns.size());
  KeepColumns(picks);
  return true;
}

char* TextReader::DecodeText(std::size_t column, const char* s, std::size_t n, Value& v, char* o) {
  v.kind = ValueKind::kText;
  if (keepsAscii_ && PlainAscii(s, n)) {
    // The view points at the stored bytes and uses no room at `o`, which is returned unmoved.
    v.text = std::string_view(s, n);
    return o;
  }
  return Decoded(column, s, n, v, o);
}

char* TextReader::Decoded(std::size_t column, const char* s, std::size_t n, Value& v, char* o) {
  v.kind = ValueKind::kText;
  std::uint64_t undefined = 0;
  std::size_t len = decoder_->Decode(s, n, o, &undefined);
  // Counts bytes, not values: one text with three undefined bytes adds 3.
  if (undefined) warnings_.Count(column, WarningKind::kUndefinedByte, undefined);
  v.text = std::string_view(o, len);
  return o + len;
}

std::unique_ptr<TextDecoder> OpenTableDecoder(CodePageChoice* cp, const Options& options, Warnings& warnings,
                                              const TextSurvey& names,
                                              std::function<void(TextSurvey*)> records, std::string* error) {
  if (!cp->failure.empty()) {
    *error = cp->failure + ": not converted";
    return nullptr;
  }
  if (!cp->warning.empty()) warnings.Say(cp->warning);
  std::unique_ptr<TextDecoder> decoder =
      MakeTableDecoder(cp, options.defaultEncoding, WhenToSurvey(options), names, std::move(records),
                       [&warnings](const std::string& warning) { warnings.Say(warning); });
  if (decoder == nullptr) *error = "the code page " + cp->name + " is not known here";
  return decoder;
}
