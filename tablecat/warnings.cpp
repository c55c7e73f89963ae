// Warnings and error lines on standard error.
#include "tablecat/warnings.h"

#include "platform/hostfiles.h"

namespace {

// Turns one table's counters into lines on standard error. Report walks them by field and kind,
// Line words each count that is not zero, and SayError prints it; Say skips the counters and
// prints at once.
std::string Counted(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// `n` chooses singular or plural for both noun and verb: 1 gives "1 value of field X is", 2 gives
// "2 values of field X are".
std::string Line(const Column& c, WarningKind kind, std::uint64_t n, const std::string& codepage) {
  std::string field = " of field " + c.name;
  switch (kind) {
    case WarningKind::kOverflow: {
      // Shows the mark as wide as the field: width 5 gives *****, and an unknown width (-1) gives
      // a single star.
      std::string marks(c.width > 0 ? static_cast<std::size_t>(c.width) : 1, '*');
      return Counted(n, "value", "values") + field + (n == 1 ? " is an overflow mark (" : " are overflow marks (") +
             marks + "): written as empty";
    }
    case WarningKind::kBadNumber:
      return Counted(n, "value", "values") + field + (n == 1 ? " is" : " are") +
             " not a number that can be read: written as empty";
    case WarningKind::kBadDate:
      return Counted(n, "value", "values") + field + (n == 1 ? " is" : " are") +
             " not a date that can be read: written as empty";
    case WarningKind::kBadLogical:
      return Counted(n, "value", "values") + field + (n == 1 ? " is" : " are") +
             " not a logical (T, F, Y, N or ?): written as empty";
    case WarningKind::kUndefinedByte:
      // Here `n` is a number of bytes, so it can exceed the number of values touched.
      return Counted(n, "byte", "bytes") + field + (n == 1 ? " is" : " are") + " not defined in " + codepage +
             ": written as U+FFFD (-e names another code page)";
    case WarningKind::kTypeNotRead:
      return "field " + c.name + " has type " + c.type + ", which this program does not read: its " +
             Counted(n, "value is", "values are") + " written as empty";
    case WarningKind::kBadValue:
      return Counted(n, "value", "values") + field + (n == 1 ? " is" : " are") +
             " not a value of its type that can be read: written as empty";
    case WarningKind::kMemoDamaged:
      return Counted(n, "memo", "memos") + field + (n == 1 ? " is" : " are") +
             " damaged (a block or length outside the memo file): written as empty";
    case WarningKind::kTextCut:
      return Counted(n, "text", "texts") + field + (n == 1 ? " is" : " are") +
             " longer than a cell holds (32,767 characters): cut there";
    case WarningKind::kNotExact:
      return Counted(n, "value", "values") + field + (n == 1 ? " does" : " do") +
             " not fit its Parquet column exactly: written as null, never rounded";
    // kCount only sizes the counter arrays. With no default case, a compiler can warn when a new
    // kind has no text here.
    case WarningKind::kCount: break;
  }
  return "";
}

}  // namespace

void SayError(const std::string& name, const std::string& text) {
  PlatWriteError("tablecat: " + name + ": " + text + "\n");
}

void Warnings::Say(const std::string& text) const {
  if (!quiet_) SayError(name_, text);
}

// Counters and columns are matched by index, so `info` must list the fields in the order they were
// counted in. The loop stops at the shorter of the two.
void Warnings::Report(const TableInfo& info, const std::string& codepage) const {
  if (quiet_) return;
  for (std::size_t f = 0; f < counts_.size() && f < info.columns.size(); ++f) {
    for (std::size_t k = 0; k < counts_[f].size(); ++k) {
      if (counts_[f][k] == 0) continue;
      // The cast relies on each counter standing at its WarningKind's own value, as Count stores
      // it.
      SayError(name_, Line(info.columns[f], static_cast<WarningKind>(k), counts_[f][k], codepage));
    }
  }
}

// Does not look at quiet_, so counted warnings still add up when none are printed. Those given
// through Say are not included.
std::uint64_t Warnings::Total() const {
  std::uint64_t n = 0;
  for (const auto& field : counts_) {
    for (std::uint64_t c : field) n += c;
  }
  return n;
}
