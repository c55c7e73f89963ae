// dos: the lines the DOS export programs write to their .TXT file, made by
// those programs' own formatters: basetext's for a .DBF table, paratext's
// for a .DB table. Fields separated by commas, lines ended by CR LF, a
// line feed inside a value as CR LF, every record (deleted ones too).
#include <cstring>
#include <vector>

#include "basetext/recordline.h"
#include "paratext/valueformat.h"
#include "tablecat/writer.h"

namespace {

// How one column is written, decided once from its type.
enum class DosForm : std::uint8_t { kDbf, kDbNumber, kDbAlpha, kDbDate, kDbNothing };

struct DosColumn {
  DosForm form;
  char type;
  unsigned decimals;
  std::size_t width;
  std::size_t room;  // the most bytes its value takes
};

// The getter's alpha buffer that the .DB export formats from: 512 bytes.
constexpr std::size_t kDbAlphaBuffer = 512;

DosColumn DosColumnOf(const TableInfo& info, const Column& c) {
  char t = c.type.empty() ? '\0' : c.type[0];
  auto width = static_cast<std::size_t>(c.width > 0 ? c.width : 0);
  if (info.format == "dbf") {
    return {DosForm::kDbf, t, static_cast<unsigned>(c.decimals), width, basetext::MostTypeBytes(t, width)};
  }
  switch (t) {
    case '$':
    case 'I':  // a long
    case 'N':
    case 'S': return {DosForm::kDbNumber, t, 0, width, paratext::kMaxNumberText};
    case 'A': return {DosForm::kDbAlpha, t, 0, width, 2 * kDbAlphaBuffer + 2};
    case 'D': return {DosForm::kDbDate, t, 0, width, 18};
    default: return {DosForm::kDbNothing, t, 0, width, 0};
  }
}

class DosWriter : public Writer {
 public:
  explicit DosWriter(Sink& sink) : sink_(sink) {}

  void Begin(const TableInfo& info) override {
    records_.clear();
    for (const Column& c : info.columns) {
      if (c.offset >= 0) {
        records_.push_back({static_cast<std::size_t>(c.offset), static_cast<std::uint8_t>(c.width),
                            static_cast<std::uint8_t>(c.decimals), c.type[0]});
      }
    }
    recordLine_ = basetext::MostLineBytes(records_, Sink::kMostRoom);
    columns_.clear();
    lineRoom_ = 2;
    for (const Column& c : info.columns) {
      columns_.push_back(DosColumnOf(info, c));
      lineRoom_ += columns_.back().room + 1;
    }
  }

  // The line's end follows the last value, as the export programs write
  // it, so a table without fields writes nothing at all.
  void Write(const Row& row) override {
    if (columns_.empty()) return;
    if (row.record != nullptr) return WriteRecord(row.record);
    if (lineRoom_ <= Sink::kMostRoom) return WriteLine(row);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const DosColumn& c = columns_[i];
      const Value& v = row.values[i];
      char* out = sink_.Room(c.room + 1);
      sink_.Advance(Format(c, v, out));
      if (i + 1 < columns_.size()) sink_.Put(',');
    }
    char* end = sink_.Room(2);
    end[0] = '\r';
    end[1] = '\n';
    sink_.Advance(2);
  }

 private:
  // A .DBF record through basetext's own line code, its room made once
  // when the line fits the sink's room, field by field when it may not.
  void WriteRecord(const char* record) {
    if (recordLine_ != 0) return sink_.Advance(basetext::FormatLine(records_, record, sink_.Room(recordLine_)));
    for (std::size_t i = 0; i < records_.size(); ++i) {
      const basetext::Column& c = records_[i];
      sink_.Advance(basetext::FormatValue(c, record, sink_.Room(basetext::MostBytes(c))));
      if (i + 1 < records_.size()) sink_.Put(',');
    }
    char* end = sink_.Room(2);
    end[0] = '\r';
    end[1] = '\n';
    sink_.Advance(2);
  }

  // Room for the whole line made once, as the export programs make it;
  // each value followed by a comma, the last comma giving way to the end.
  void WriteLine(const Row& row) {
    char* start = sink_.Room(lineRoom_);
    char* o = start;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      o += Format(columns_[i], row.values[i], o);
      *o++ = ',';
    }
    o[-1] = '\r';
    *o++ = '\n';
    sink_.Advance(static_cast<std::size_t>(o - start));
  }

  static std::size_t Format(const DosColumn& c, const Value& v, char* out) {
    const char* stored = v.stored.data();
    switch (c.form) {
      case DosForm::kDbf: return basetext::FormatByType(c.type, stored, v.stored.size(), c.decimals, out);
      case DosForm::kDbNumber: return paratext::FormatNumber(v.storedReal, out);
      case DosForm::kDbAlpha: return paratext::FormatAlphaText(stored, v.stored.size(), c.width, out);
      case DosForm::kDbDate:
        // A blank date, or a day before the first, writes nothing.
        if (v.storedDay <= 0) return 0;
        return paratext::FormatDate(static_cast<std::int16_t>(v.year), static_cast<std::int16_t>(v.month),
                          static_cast<std::int16_t>(v.day), out);
      case DosForm::kDbNothing: return 0;
    }
    return 0;
  }

  Sink& sink_;
  std::vector<DosColumn> columns_;
  std::vector<basetext::Column> records_;  // the .DBF fields, for whole records
  std::size_t recordLine_ = 0;
  std::size_t lineRoom_ = 2;
};

}  // namespace

std::unique_ptr<Writer> MakeDosWriter(Sink& sink) { return std::make_unique<DosWriter>(sink); }
