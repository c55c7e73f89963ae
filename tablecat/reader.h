// tablecat: the table readers' common face. Owns the interface every
// format's reader gives the conversion, and the opening of a table by its
// bytes (recognise.cpp). Each reader calls its own library (dblib for
// .DBF, the engine's public calls for .DB), the code pages and platform/.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tablecat/codepage.h"
#include "tablecat/options.h"
#include "tablecat/value.h"
#include "tablecat/warnings.h"

enum class Step { kRow, kEnd, kFailed };

class TableReader {
 public:
  virtual ~TableReader() = default;
  const TableInfo& Info() const { return info_; }
  // The next record into `row` (its values valid until the next call), the
  // end of the table, or a failure whose text Error() gives.
  virtual Step Next(Row& row) = 0;
  const std::string& Error() const { return error_; }
  // The table described by the name the user knows it by, when it was
  // read elsewhere (standard input, held in a file).
  void ShowAs(const std::string& name);
  // Only the fields of `names` (letter case ignored), in that order, are
  // described and read from here on; the --deleted mark column stays
  // first. False, with the reason in *error, when the table lacks one.
  virtual bool ChooseFields(const std::vector<std::string>& names, std::string* error) = 0;
  // Records read so far, for the progress display.
  std::uint64_t Done() const { return done_; }

 protected:
  TableInfo info_;
  std::string error_;
  std::uint64_t done_ = 0;
};

// The table at host path `path`, recognised by its bytes, or nullptr with
// the reason (in the words of a "tablecat: NAME: " line) in *error.
// Warnings of the open (a missing index, a code page passed over) are
// given on `warnings` at once.
std::unique_ptr<TableReader> OpenTable(const std::string& path, const Options& options, Warnings& warnings,
                                       std::string* error);

// When a reader surveys the text of a table that names no code page.
SurveyWhen WhenToSurvey(const Options& options);

// A table's name: the file name of `path` without its last extension;
// "stdin" for standard input ("-"), which has no file name.
std::string TableName(const std::string& path);

// The text of a failed host call, for a message.
std::string HostErrorText(int dosError);

// Makes each column's name unique (letter case ignored), an empty one
// "field_N" after its position.
void MakeNamesUnique(std::vector<Column>& columns);
