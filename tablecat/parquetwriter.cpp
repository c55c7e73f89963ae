// Parquet: each column the type its field's values fit, each record a
// row of the Parquet writer, its bytes into the sink.
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "parquet/parquet.h"
#include "tablecat/warnings.h"
#include "tablecat/writer.h"

namespace {

__extension__ typedef __int128 Wide;
__extension__ typedef unsigned __int128 WideBits;

enum class Target : std::uint8_t { kText, kBytes, kInt16, kInt32, kInt64, kDouble, kDecimal, kDate, kTimestamp, kBoolean };

struct Slot {
  Target target = Target::kText;
  int precision = 0, scale = 0, fixed = 0;
};

// Readers take decimals of at most 38 digits, what 16 bytes hold.
constexpr int kMostPrecision = 38;
constexpr int kMostWhole = 18;  // digits an INT64 always holds

// The bytes of a fixed-length decimal of `precision` digits: the fewest
// whose two's complement holds every such number.
int DecimalBytes(int precision) {
  Wide most = 1;
  for (int i = 0; i < precision; ++i) most *= 10;
  for (int n = 1; n < 16; ++n) {
    if (most - 1 <= (Wide{1} << (8 * n - 1)) - 1) return n;
  }
  return 16;
}

Slot DecimalSlot(int precision, int scale) {
  Slot s;
  s.target = Target::kDecimal;
  s.precision = precision < 1 ? 1 : precision > kMostPrecision ? kMostPrecision : precision;
  s.scale = scale < 0 ? 0 : scale > s.precision ? s.precision : scale;
  if (s.precision > kMostWhole) s.fixed = DecimalBytes(s.precision);
  return s;
}

Slot Of(Target t) {
  Slot s;
  s.target = t;
  return s;
}

Slot DbSlot(char t) {
  switch (t) {
    case 'I': return Of(Target::kInt32);
    case 'S': return Of(Target::kInt16);
    case 'N':
    case '$': return Of(Target::kDouble);
    case 'D': return Of(Target::kDate);
    default: return Of(Target::kText);  // A, and fields of a type not read (always null)
  }
}

// N and F as GDAL and pandas read them: whole numbers of up to 18 digits
// as integers, the rest as doubles, or exactly as decimals when asked.
Slot NumberSlot(const Column& c, bool exact) {
  if (c.decimals <= 0 && c.width > 0 && c.width <= kMostWhole) return Of(c.width <= 9 ? Target::kInt32 : Target::kInt64);
  if (!exact) return Of(Target::kDouble);
  return DecimalSlot(c.width, c.decimals < 0 ? 0 : c.decimals);
}

Slot DbfSlot(const Column& c, bool exact) {
  if (c.type == "_deleted") return Of(Target::kBoolean);
  if (c.binary) return Of(Target::kBytes);
  switch (c.type[0]) {
    case 'N':
    case 'F': return NumberSlot(c, exact);
    case 'I':
    case '+': return Of(Target::kInt32);
    case 'Y': {
      // Nineteen digits do not fit an INT64's eighteen: fixed bytes.
      Slot s = DecimalSlot(19, 4);
      s.fixed = DecimalBytes(19);
      return s;
    }
    case 'O': return Of(Target::kDouble);
    // VFP's double, or dBase's binary memo under the same letter.
    case 'B': return Of(c.unbounded ? Target::kBytes : Target::kDouble);
    case 'D': return Of(Target::kDate);
    case 'T':
    case '@': return Of(Target::kTimestamp);
    case 'L': return Of(Target::kBoolean);
    case 'G':
    case 'P':
    case 'Q':
    case 'W': return Of(Target::kBytes);
    default: return Of(Target::kText);  // C, V, M
  }
}

parquet::ColumnDef Def(const std::string& name, const Slot& s) {
  using parquet::Annotation;
  using parquet::Physical;
  parquet::ColumnDef c;
  c.name = name;
  switch (s.target) {
    case Target::kText: c.physical = Physical::kByteArray, c.annotation = Annotation::kString; break;
    case Target::kBytes: c.physical = Physical::kByteArray; break;
    case Target::kInt16: c.physical = Physical::kInt32, c.annotation = Annotation::kInt16; break;
    case Target::kInt32: c.physical = Physical::kInt32; break;
    case Target::kInt64: c.physical = Physical::kInt64; break;
    case Target::kDouble: c.physical = Physical::kDouble; break;
    case Target::kDate: c.physical = Physical::kInt32, c.annotation = Annotation::kDate; break;
    case Target::kTimestamp: c.physical = Physical::kInt64, c.annotation = Annotation::kTimestampMillis; break;
    case Target::kBoolean: c.physical = Physical::kBoolean; break;
    case Target::kDecimal:
      c.annotation = Annotation::kDecimal;
      c.precision = s.precision;
      c.scale = s.scale;
      c.fixedLength = s.fixed;
      c.physical = s.fixed > 0 ? Physical::kFixedBytes : s.precision <= 9 ? Physical::kInt32 : Physical::kInt64;
      break;
  }
  return c;
}

// The number `text` (JSON's form: -?digits[.digits][E[+-]digits]) as a
// whole count of 10^-scale, when it is one of at most `most` digits;
// false for one that is not, which no rounding may make fit.
bool Unscaled(std::string_view text, int scale, int most, Wide* out) {
  std::size_t i = 0;
  bool negative = i < text.size() && text[i] == '-';
  if (negative || (i < text.size() && text[i] == '+')) ++i;
  Wide digits = 0;
  int count = 0;     // significant digits in `digits`
  int exponent = 0;  // of the last digit
  int zeros = 0;     // trailing zeros held back from `digits`
  bool point = false, any = false;
  for (; i < text.size(); ++i) {
    char ch = text[i];
    if (ch == '.' && !point) {
      point = true;
      continue;
    }
    if (ch < '0' || ch > '9') break;
    any = true;
    if (point) --exponent;
    if (ch == '0') {
      if (count > 0) ++zeros;
      continue;
    }
    // Zeros between significant digits join them now.
    if (count + zeros + 1 > kMostPrecision) return false;
    for (; zeros > 0; --zeros) digits *= 10, ++count;
    digits = digits * 10 + (ch - '0');
    ++count;
  }
  if (!any) return false;
  // The held-back zeros raise the exponent of the last digit kept.
  exponent += zeros;
  if (i < text.size()) {
    if (text[i] != 'e' && text[i] != 'E') return false;
    int e = 0;
    auto r = std::from_chars(text.data() + i + 1 + (i + 1 < text.size() && text[i + 1] == '+'), text.data() + text.size(), e);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
    if (e > 1000 || e < -1000) return count == 0 ? (*out = 0, true) : false;
    exponent += e;
  }
  if (count == 0) {
    *out = 0;
    return true;
  }
  int shift = exponent + scale;  // the power of ten `digits` still needs
  if (shift < 0 || count + shift > most) return false;
  for (int k = 0; k < shift; ++k) digits *= 10;
  *out = negative ? -digits : digits;
  return true;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
  y -= m <= 2;
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  std::int64_t yoe = y - era * 400;
  std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

class SinkOutput : public parquet::Output {
 public:
  explicit SinkOutput(Sink& sink) : sink_(sink) {}
  bool Write(const char* data, std::size_t size) override {
    sink_.Append(std::string_view(data, size));
    return !sink_.Failed();
  }

 private:
  Sink& sink_;
};

class ParquetWriter : public Writer {
 public:
  ParquetWriter(const Options& options, Sink& sink) : options_(options), output_(sink) {}

  void Begin(const TableInfo& info) override {
    if (info.columns.empty()) {
      failure_ = "a table without fields cannot be stored in Parquet";
      return;
    }
    std::vector<parquet::ColumnDef> defs;
    for (const Column& c : info.columns) {
      Slot s = c.type.empty() ? Of(Target::kText) : info.format == "db" ? DbSlot(c.type[0]) : DbfSlot(c, options_.exactDecimals);
      slots_.push_back(s);
      defs.push_back(Def(c.name, s));
    }
    cells_.resize(slots_.size());
    scratch_.resize(slots_.size());
    parquet::Settings settings;
    settings.codec = options_.compression == Compression::kZstd     ? parquet::Codec::kZstd
                     : options_.compression == Compression::kSnappy ? parquet::Codec::kSnappy
                                                                    : parquet::Codec::kNone;
    settings.createdBy = "tablecat 1.3";
    file_ = std::make_unique<parquet::FileWriter>(std::move(defs), settings, output_);
  }

  void Write(const Row& row) override {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      parquet::Cell& c = cells_[i];
      c = parquet::Cell{};
      const Value& v = row.values[i];
      if (v.kind == ValueKind::kNull) continue;
      c.null = false;
      if (!Convert(slots_[i], v, scratch_[i], c)) {
        c = parquet::Cell{};
        if (warnings_ != nullptr) warnings_->Count(i, WarningKind::kNotExact);
      }
    }
    if (!file_->WriteRow(cells_.data())) Fail();
  }

  void End(bool whole) override {
    // A table not read whole gets no footer: what was written is no
    // Parquet file, and its temporary file is dropped.
    if (whole && file_ != nullptr && !file_->Finish()) Fail();
  }

 private:
  void Fail() {
    if (failure_.empty()) failure_ = "its Parquet file could not be made: " + file_->Error();
  }

  // The value as its column holds it; false when it cannot hold it exactly.
  static bool Convert(const Slot& s, const Value& v, std::string& scratch, parquet::Cell& c) {
    switch (s.target) {
      case Target::kText:
      case Target::kBytes: return Bytes(s, v, scratch, c);
      case Target::kInt16: return Whole(v, -32768, 32767, c);
      case Target::kInt32: return Whole(v, INT32_MIN, INT32_MAX, c);
      case Target::kInt64: return Whole(v, INT64_MIN, INT64_MAX, c);
      case Target::kDouble: return Real(v, c);
      case Target::kDecimal: return Decimal(s, v, scratch, c);
      case Target::kDate:
        if (v.kind != ValueKind::kDate) return false;
        c.integer = DaysFromCivil(v.year, v.month, v.day);
        return true;
      case Target::kTimestamp:
        if (v.kind != ValueKind::kDateTime && v.kind != ValueKind::kDate) return false;
        c.integer = DaysFromCivil(v.year, v.month, v.day) * 86400000 + (v.kind == ValueKind::kDateTime ? v.millis : 0);
        return true;
      case Target::kBoolean:
        if (v.kind != ValueKind::kLogical) return false;
        c.integer = v.flag;
        return true;
    }
    return false;
  }

  // Text as it is; bytes in a text column as base64, as the other
  // formats write them; anything else as its text.
  static bool Bytes(const Slot& s, const Value& v, std::string& scratch, parquet::Cell& c) {
    if (v.kind == ValueKind::kText || (v.kind == ValueKind::kBinary && s.target == Target::kBytes)) {
      c.bytes = v.text;
      return true;
    }
    if (v.kind == ValueKind::kBinary) {
      scratch.resize(Base64Size(v.text.size()));
      scratch.resize(Base64(v.text, scratch.data()));
    } else {
      scratch.resize(kMostScalarText);
      scratch.resize(ScalarText(v, scratch.data()));
    }
    c.bytes = scratch;
    return true;
  }

  static bool Whole(const Value& v, std::int64_t least, std::int64_t most, parquet::Cell& c) {
    Wide n = 0;
    switch (v.kind) {
      case ValueKind::kInteger: n = v.integer; break;
      case ValueKind::kDecimal:
        if (!Unscaled(v.text, 0, 19, &n)) return false;
        break;
      case ValueKind::kDouble:
        if (!(v.real >= -0x1p63 && v.real < 0x1p63) || v.real != static_cast<double>(static_cast<std::int64_t>(v.real))) return false;
        n = static_cast<std::int64_t>(v.real);
        break;
      default: return false;
    }
    if (n < least || n > most) return false;
    c.integer = static_cast<std::int64_t>(n);
    return true;
  }

  static bool Real(const Value& v, parquet::Cell& c) {
    switch (v.kind) {
      case ValueKind::kDouble: c.real = v.real; return true;
      case ValueKind::kInteger: c.real = static_cast<double>(v.integer); return true;
      case ValueKind::kDecimal: {
        auto r = std::from_chars(v.text.data(), v.text.data() + v.text.size(), c.real);
        return r.ec == std::errc() && r.ptr == v.text.data() + v.text.size();
      }
      default: return false;
    }
  }

  static bool Decimal(const Slot& s, const Value& v, std::string& scratch, parquet::Cell& c) {
    Wide n = 0;
    char text[kMostScalarText];
    std::string_view digits = v.text;
    if (v.kind == ValueKind::kInteger || v.kind == ValueKind::kDouble) {
      digits = std::string_view(text, ScalarText(v, text));
    } else if (v.kind != ValueKind::kDecimal) {
      return false;
    }
    if (!Unscaled(digits, s.scale, s.precision, &n)) return false;
    if (s.fixed == 0) {
      c.integer = static_cast<std::int64_t>(n);
      return true;
    }
    // Big-endian two's complement, as wide as the column says.
    scratch.resize(static_cast<std::size_t>(s.fixed));
    auto u = static_cast<WideBits>(n);
    for (int k = s.fixed - 1; k >= 0; --k, u >>= 8) scratch[static_cast<std::size_t>(k)] = static_cast<char>(u & 0xff);
    c.bytes = scratch;
    return true;
  }

  const Options& options_;
  SinkOutput output_;
  std::vector<Slot> slots_;
  std::vector<parquet::Cell> cells_;
  std::vector<std::string> scratch_;
  std::unique_ptr<parquet::FileWriter> file_;
};

}  // namespace

std::unique_ptr<Writer> MakeParquetWriter(const Options& options, Sink& sink) {
  return std::make_unique<ParquetWriter>(options, sink);
}
