// parquet: a writer of Parquet files, one row at a time. Owns the file's
// layout (row groups, column chunks, pages, the footer), its encodings,
// its statistics and its compression. Calls the C++ library, libzstd and
// libsnappy only: it knows nothing of where its rows come from, so any
// program of ours can use it.
//
// Every column is a top-level optional column (a null is a definition
// level of 0). The file is written front to back, the footer last, so
// that the output may be a pipe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace parquet {

// The physical types, numbered as the format numbers them.
enum class Physical : std::uint8_t {
  kBoolean = 0,
  kInt32 = 1,
  kInt64 = 2,
  kDouble = 5,
  kByteArray = 6,
  kFixedBytes = 7,
};

// What a reader should make of the physical values.
enum class Annotation : std::uint8_t {
  kNone,
  kString,           // BYTE_ARRAY of UTF-8
  kInt16,            // INT32 holding a 16-bit signed integer
  kDate,             // INT32 days since 1970-01-01
  kTimestampMillis,  // INT64 milliseconds since 1970-01-01 00:00, local time
  kDecimal,          // INT32, INT64 or FIXED_LEN_BYTE_ARRAY (big-endian two's complement)
};

// The compression codecs, numbered as the format numbers them.
enum class Codec : std::uint8_t { kNone = 0, kSnappy = 1, kZstd = 6 };

struct ColumnDef {
  std::string name;
  Physical physical = Physical::kByteArray;
  Annotation annotation = Annotation::kNone;
  int precision = 0;    // kDecimal
  int scale = 0;        // kDecimal
  int fixedLength = 0;  // kFixedBytes: the bytes of every value
};

// One value of a row: `integer` for booleans (0 or 1) and the integer
// types, `real` for doubles, `bytes` for byte arrays and fixed-length
// values (which must be fixedLength long). A view: the bytes need only
// live until WriteRow returns.
struct Cell {
  bool null = true;
  std::int64_t integer = 0;
  double real = 0;
  std::string_view bytes;
};

struct Settings {
  Codec codec = Codec::kZstd;
  int zstdLevel = 3;
  // A row group ends before it would hold more than this many bytes
  // before compression (a single larger row still makes a group).
  std::size_t rowGroupBytes = std::size_t{64} << 20;
  // A page ends once its values take this many bytes in plain form, or
  // at mostPageValues values. A file of many columns makes pages and
  // dictionaries smaller than these, to keep its memory flat.
  std::size_t pageBytes = std::size_t{1} << 20;
  std::size_t mostPageValues = std::size_t{1} << 20;
  // A column chunk gives up its dictionary once the dictionary holds more
  // bytes than this.
  std::size_t mostDictionaryBytes = std::size_t{1} << 20;
  // Text and bytes get a min and max only when no value of the chunk is
  // longer than this.
  std::size_t mostStatisticsBytes = 64;
  std::string createdBy;
};

// Where the file's bytes go; false when they could not be written.
class Output {
 public:
  virtual ~Output() = default;
  virtual bool Write(const char* data, std::size_t size) = 0;
};

class ColumnChunk;
class Compressor;

class FileWriter {
 public:
  FileWriter(std::vector<ColumnDef> columns, Settings settings, Output& out);
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // One row: a cell for each column, in the columns' order. False once
  // the output or a compressor has failed (Error says why).
  bool WriteRow(const Cell* cells);
  // The last row group and the footer. False as WriteRow.
  bool Finish();
  const std::string& Error() const { return error_; }
  std::uint64_t Rows() const { return rows_; }
  // The row groups written so far: their rows and bytes before compression.
  struct GroupSummary {
    std::uint64_t rows = 0;
    std::uint64_t bytes = 0;
  };
  std::vector<GroupSummary> Groups() const;

 private:
  struct RowGroupRecord;
  bool Put(const char* data, std::size_t size);
  bool FlushRowGroup();

  std::vector<ColumnDef> columns_;
  Settings settings_;
  Output& out_;
  std::unique_ptr<Compressor> compressor_;
  std::vector<std::unique_ptr<ColumnChunk>> chunks_;
  std::vector<RowGroupRecord> groups_;
  std::uint64_t position_ = 0;
  std::uint64_t rows_ = 0;
  std::uint64_t groupRows_ = 0;
  std::string error_;
};

}  // namespace parquet
