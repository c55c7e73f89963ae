// tablecat: the writers' common face. Owns the interface each output
// format implements (one file per format: csvwriter.cpp, jsonlwriter.cpp,
// doswriter.cpp, schemawriter.cpp, infowriter.cpp, sqlwriter.cpp,
// xlsxwriter.cpp, which hands the rows to libxlsxwriter, and
// sqliteloader.cpp and pgloader.cpp, which store the rows in a database
// instead), the output sink they write into, and the plain text of numbers
// and dates they share. Writers call the sink, the SQLite library and libpq
// (the loaders), libxlsxwriter and, for dos, the two export programs'
// formatters; the conversion calls them.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rowbuffer.h"
#include "tablecat/options.h"
#include "tablecat/value.h"
#include "tablecat/warnings.h"

// Where a writer's bytes go: gathered into large pieces, written to a
// handle or handed to a drain (the PostgreSQL loader's copy stream). A
// failed write is remembered; what follows it is dropped.
class Sink {
 public:
  explicit Sink(int fd) : row_(fd), fd_(fd) {}
  Sink(RowBuffer::Drain drain, void* owner) : row_(drain, owner) {}
  // Room for n bytes (n at most kMostRoom); Advance by what was used.
  static constexpr std::size_t kMostRoom = RowBuffer::kSize;
  char* Room(std::size_t n) {
    if (!row_.Reserve(n)) failed_ = true;
    return row_.Tail();
  }
  void Advance(std::size_t n) { row_.Advance(n); }
  void Put(char c) { *Room(1) = c, row_.Advance(1); }
  void Append(std::string_view s);
  bool Finish() {
    if (!row_.Flush()) failed_ = true;
    return !failed_;
  }
  bool Failed() const { return failed_; }
  // The handle itself, for a library that writes the output on its own.
  int Handle() const { return fd_; }

 private:
  RowBuffer row_;
  int fd_ = -1;  // the handle written to; -1 for a sink that drains elsewhere
  bool failed_ = false;
};

class Warnings;

class Writer {
 public:
  virtual ~Writer() = default;
  virtual void Begin(const TableInfo& info) = 0;
  virtual void Write(const Row& row) = 0;
  // The table's end: `whole` when every record was read and written, so
  // that a writer whose output can be undone (a transaction) keeps it only
  // then.
  virtual void End(bool whole) { (void)whole; }
  // Why a writer that stores the rows itself (the SQLite loader) could not;
  // empty while it could. Writers into a sink fail through the sink.
  const std::string& Failure() const { return failure_; }
  // Where a writer counts the values its output cannot hold as they are
  // (a text longer than a workbook's cell, a number Parquet's typed column
  // cannot hold exactly), to be reported with the readers' warnings.
  void CountInto(Warnings* warnings) { warnings_ = warnings; }

 protected:
  std::string failure_;
  Warnings* warnings_ = nullptr;
};

// The writer of the output format, into `sink`; with --sqlite or
// --postgres, the loader into the database, which leaves the sink unused.
std::unique_ptr<Writer> MakeWriter(const Options& options, Sink& sink);

// The text of a value that is not text: a number, a date, a logical;
// empty for null. `out` needs kMostScalarText bytes.
inline constexpr std::size_t kMostScalarText = 272;  // a stored number of 255 digits, and more
std::size_t ScalarText(const Value& v, char* out);
// The same between two `quote` characters, straight into the sink: how
// jsonl and sql write a date.
void PutQuotedScalar(Sink& sink, const Value& v, char quote);
// A date's ISO text "YYYY-MM-DD" (10 bytes at `out`) from its eight
// stored digits "YYYYMMDD".
inline std::size_t StoredDateText(const char* digits, char* out) {
  std::memcpy(out, digits, 4);
  out[4] = '-';
  std::memcpy(out + 5, digits + 4, 2);
  out[7] = '-';
  std::memcpy(out + 8, digits + 6, 2);
  return 10;
}
// A double's text: the shortest decimal that reads back as it, in
// positional form between 1e-7 and 1e21. DoubleTextGeneral finds it by
// std::to_chars alone, FewDecimalsText (0 when it does not apply) by the
// short route that nearly every stored number takes; DoubleText tries the
// short route first. Tests hold the two routes to the same text.
std::size_t DoubleText(double value, char* out);
std::size_t DoubleTextGeneral(double value, char* out);
std::size_t FewDecimalsText(double value, char* out);
// A JSON string of `s`, quotes included, at `out` (6 * size + 2 bytes).
std::size_t JsonString(std::string_view s, char* out);
// A JSON string of any length, straight into the sink.
void PutJsonString(Sink& sink, std::string_view s);
// The base64 (RFC 4648, padded) of bytes of any length, straight into the
// sink: how binary values are written. It never needs csv quotes or JSON
// escapes.
void PutBase64(Sink& sink, std::string_view bytes);
// The same at `out`, which needs Base64Size(bytes.size()) bytes.
std::size_t Base64(std::string_view bytes, char* out);
constexpr std::size_t Base64Size(std::size_t n) { return (n + 2) / 3 * 4; }
