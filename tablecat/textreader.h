// tablecat: what the three table readers share. Owns the decoding of a
// table's text (the decoder, the counting of bytes it does not define),
// the start of every table's description (its names, format and code
// page, kept true when an undeclared code page is settled by the text),
// the --deleted mark column, the choice of fields (--fields), and the choice of a table's decoder at open.
// Calls the code pages and the warnings; the .DB and .DBF readers derive
// from it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tablecat/codepage.h"
#include "tablecat/reader.h"

class TextReader : public TableReader {
 public:
  bool ChooseFields(const std::vector<std::string>& names, std::string* error) override;

 protected:
  // After a choice of fields: the column that was `picks[j]` is now
  // column j, and a column not picked is no longer read.
  virtual void KeepColumns(const std::vector<std::size_t>& picks) = 0;

  TextReader(std::unique_ptr<TextDecoder> decoder, const Options& options, Warnings& warnings);

  // The table's name, file and format, and the code page in force.
  void DescribeTable(const std::string& path, const char* format, const CodePageChoice& cp);
  // With --deleted mark, the "_deleted" column before the table's own.
  void AddMarkColumn();
  // A column of a stored field, its name decoded.
  Column NamedColumn(const char* name, std::size_t most, char type);

  // The n stored bytes at s as v's text: themselves when they are ASCII
  // that the code page keeps, else decoded at `o`, which moves past them.
  // A byte the code page does not define is counted for `column`.
  char* DecodeText(std::size_t column, const char* s, std::size_t n, Value& v, char* o);
  // The same for bytes already known not to be such ASCII: always decoded.
  char* Decoded(std::size_t column, const char* s, std::size_t n, Value& v, char* o);

  std::unique_ptr<TextDecoder> decoder_;
  Warnings& warnings_;
  DeletedMode mode_;
  bool storedOnly_;  // -f dos: the stored bytes, nothing decoded
  bool keepsAscii_;
  std::size_t mark_ = 0;  // 1 with the mark column
};

// The decoder of a table's text in the code page `cp` names, settled by
// the table's field names and, when the code page is undeclared, by the
// text that `records` surveys; or nullptr with the reason in *error (a
// code page that cannot be chosen or is not known here). Warnings of the
// choice are given on `warnings`.
std::unique_ptr<TextDecoder> OpenTableDecoder(CodePageChoice* cp, const Options& options, Warnings& warnings,
                                              const TextSurvey& names,
                                              std::function<void(TextSurvey*)> records, std::string* error);
