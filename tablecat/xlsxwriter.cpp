// -f xlsx: one workbook a table through libxlsxwriter, in its
// constant-memory mode, so that memory stays flat at any size.
#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/hostfiles.h"
#include "platform/platform.h"
#include "tablecat/reader.h"
#include "tablecat/warnings.h"
#include "tablecat/writer.h"
#include "tablecat/xlsxcells.h"

namespace {

// Column widths are fitted to the header and this many first records:
// enough to see what a column holds, without holding any record back.
constexpr std::uint64_t kFitRecords = 100;
constexpr double kWidestColumn = 60;

// Characters of UTF-8 text, as a column's width counts them.
std::size_t Characters(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

class XlsxWriter : public Writer {
 public:
  explicit XlsxWriter(Sink& sink) : sink_(sink) {}
  ~XlsxWriter() override {
    if (workbook_ != nullptr) lxw_workbook_free(workbook_);
    if (scratch_ >= 0) PlatClose(scratch_);
  }

  void Begin(const TableInfo& info) override {
    if (info.columns.empty()) {
      failure_ = "a table without fields cannot be stored in xlsx";
      return;
    }
    if (info.columns.size() > LXW_COL_MAX) {
      failure_ = "a sheet holds " + std::to_string(LXW_COL_MAX) + " columns, and the table has " +
                 std::to_string(info.columns.size()) + " fields";
      return;
    }
    info_ = &info;
    widths_.assign(info.columns.size(), 0);
    if (!OpenWorkbook()) return;
    bold_ = workbook_add_format(workbook_);
    format_set_bold(bold_);
    date_ = workbook_add_format(workbook_);
    format_set_num_format(date_, "yyyy-mm-dd");
    stamp_ = workbook_add_format(workbook_);
    format_set_num_format(stamp_, "yyyy-mm-dd hh:mm:ss");
    for (std::size_t c = 0; c < info.columns.size(); ++c) {
      // Bold is a little wider than the rows' plain text.
      widths_[c] = static_cast<double>(Characters(info.columns[c].name)) + 2;
    }
    NewSheet();
  }

  void Write(const Row& row) override {
    if (sheet_ == nullptr) return;
    if (row_ == kSheetRows) {
      FitColumns();
      NewSheet();
      if (sheet_ == nullptr) return;
    }
    bool fit = records_ < kFitRecords;
    for (std::size_t c = 0; c < row.values.size(); ++c) {
      std::size_t shown = Cell(static_cast<lxw_col_t>(c), c, row.values[c]);
      if (fit) widths_[c] = std::max(widths_[c], static_cast<double>(shown) + 1);
    }
    ++row_;
    ++records_;
  }

  // The workbook is written out only for a table read whole; anything
  // else leaves nothing, not even the library's temporary files.
  void End(bool whole) override {
    if (workbook_ == nullptr) return;
    if (!whole || !failure_.empty()) {
      lxw_workbook_free(workbook_);
      workbook_ = nullptr;
      return;
    }
    FitColumns();
    lxw_error rc = workbook_close(workbook_);
    workbook_ = nullptr;
    if (rc != LXW_NO_ERROR) {
      failure_ = std::string("cannot write the workbook: ") + lxw_strerror(rc);
      return;
    }
    if (scratch_ >= 0) CopyScratch();
  }

 private:
  // The library opens its output by name and seeks in it: an empty file
  // (the temporary output, or a file the shell just made) it writes
  // itself; anything else (a pipe, a device) gets the workbook copied
  // from a scratch file once it is whole.
  bool OpenWorkbook() {
    std::string path = PlatHandlePath(sink_.Handle());
    if (!PlatHandleIsFreshFile(sink_.Handle())) {
      if (int rc = PlatOpenScratch(PlatScratchFolder(), &scratch_); rc != 0) {
        failure_ = "cannot make a scratch file for the workbook in " + PlatScratchFolder() + ": " +
                   HostErrorText(rc) + " (TMPDIR names the folder to use)";
        return false;
      }
      path = PlatHandlePath(scratch_);
    }
    // The rows of a sheet wait in the library's own unnamed temporary
    // files, which it removes as soon as it makes them.
    folder_ = PlatScratchFolder();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = folder_.data();
    options.use_zip64 = LXW_TRUE;
    workbook_ = workbook_new_opt(path.c_str(), &options);
    if (workbook_ == nullptr) failure_ = "cannot start a workbook (out of memory?)";
    return workbook_ != nullptr;
  }

  // The next sheet, with the header row bold and frozen above the rows.
  void NewSheet() {
    ++part_;
    std::string name = SheetName(info_->table, part_);
    sheet_ = workbook_add_worksheet(workbook_, name.c_str());
    if (sheet_ == nullptr) {
      failure_ = "cannot add the sheet \"" + name + "\" to the workbook";
      return;
    }
    for (std::size_t c = 0; c < info_->columns.size(); ++c) {
      worksheet_write_string(sheet_, 0, static_cast<lxw_col_t>(c), info_->columns[c].name.c_str(), bold_);
    }
    worksheet_freeze_panes(sheet_, 1, 0);
    row_ = 1;
  }

  void FitColumns() {
    if (sheet_ == nullptr) return;
    for (std::size_t c = 0; c < widths_.size(); ++c) {
      auto col = static_cast<lxw_col_t>(c);
      worksheet_set_column(sheet_, col, col, std::min(widths_[c], kWidestColumn), nullptr);
    }
  }

  // One value into its cell; how many characters it shows.
  std::size_t Cell(lxw_col_t col, std::size_t c, const Value& v) {
    switch (v.kind) {
      case ValueKind::kNull: return 0;
      case ValueKind::kText: return Text(col, c, v.text);
      case ValueKind::kBinary: {
        base64_.resize(Base64Size(v.text.size()));
        std::size_t n = Base64(v.text, base64_.data());
        return Text(col, c, std::string_view(base64_.data(), n));
      }
      case ValueKind::kLogical:
        worksheet_write_boolean(sheet_, row_, col, v.flag, nullptr);
        return 5;
      case ValueKind::kDate:
      case ValueKind::kDateTime: return Date(col, c, v);
      case ValueKind::kInteger:
      case ValueKind::kDouble:
      case ValueKind::kDecimal: return Number(col, c, v);
    }
    return 0;
  }

  // A number the cell keeps exactly is a number; one of more digits than
  // the spreadsheet keeps is the text of its digits, so none is lost.
  std::size_t Number(lxw_col_t col, std::size_t c, const Value& v) {
    char digits[kMostScalarText + 1];
    std::size_t n = ScalarText(v, digits);
    std::string_view text(digits, n);
    double number = v.kind == ValueKind::kDouble ? v.real : static_cast<double>(v.integer);
    bool exact = SignificantDigits(text) <= kCellDigitsMost;
    if (exact && v.kind == ValueKind::kDecimal) {
      std::from_chars_result r = std::from_chars(digits, digits + n, number);
      exact = r.ec == std::errc() && r.ptr == digits + n;
    }
    if (!exact) return Text(col, c, text);
    worksheet_write_number(sheet_, row_, col, number, nullptr);
    return n;
  }

  // Dates from 1 March 1900 are the spreadsheet's dates; earlier ones,
  // which its day numbers do not reach, their ISO text.
  std::size_t Date(lxw_col_t col, std::size_t c, const Value& v) {
    std::int64_t day = SheetDay(v.year, v.month, v.day);
    if (day < 0) {
      char text[kMostScalarText];
      return Text(col, c, std::string_view(text, ScalarText(v, text)));
    }
    bool stamp = v.kind == ValueKind::kDateTime;
    double when = static_cast<double>(day) + (stamp ? v.millis / 86400000.0 : 0);
    worksheet_write_number(sheet_, row_, col, when, stamp ? stamp_ : date_);
    return stamp ? 19 : 10;
  }

  // Text stays text, whatever it looks like (a number, a formula): cut
  // where a cell ends, and counted.
  std::size_t Text(lxw_col_t col, std::size_t c, std::string_view s) {
    std::size_t fit = CellTextFit(s);
    if (fit < s.size() && warnings_ != nullptr) warnings_->Count(c, WarningKind::kTextCut);
    text_.assign(s.data(), fit);
    std::size_t shown = Characters(text_);
    KeepUnderscores(&text_);
    worksheet_write_string(sheet_, row_, col, text_.c_str(), nullptr);
    return std::min<std::size_t>(shown, static_cast<std::size_t>(kWidestColumn));
  }

  // The whole workbook from the scratch file into the sink, in the sink's
  // own large pieces.
  void CopyScratch() {
    std::uint64_t at = 0;
    for (;;) {
      std::size_t got = 0;
      char* room = sink_.Room(Sink::kMostRoom);
      if (sink_.Failed()) return;
      if (PlatReadAt(scratch_, at, room, Sink::kMostRoom, &got) != 0) {
        failure_ = "cannot read back the workbook from its scratch file";
        return;
      }
      if (got == 0) return;
      sink_.Advance(got);
      at += got;
    }
  }

  Sink& sink_;
  const TableInfo* info_ = nullptr;
  lxw_workbook* workbook_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  lxw_format* bold_ = nullptr;
  lxw_format* date_ = nullptr;
  lxw_format* stamp_ = nullptr;
  int scratch_ = -1;
  std::string folder_;
  unsigned part_ = 0;
  lxw_row_t row_ = 0;
  std::uint64_t records_ = 0;
  std::vector<double> widths_;
  std::string text_;                // a cell's text with its NUL
  std::string base64_;
};

}  // namespace

std::unique_ptr<Writer> MakeXlsxWriter(Sink& sink) { return std::make_unique<XlsxWriter>(sink); }
