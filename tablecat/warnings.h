// tablecat: warnings of one table. Owns their counting and their lines on
// standard error: a warning that repeats is given once per table, field
// and kind, with its count. Calls platform/ for standard error; used by
// the readers and the conversion.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tablecat/value.h"

enum class WarningKind : std::uint8_t {
  kOverflow,         // a number stored as overflow marks (*****)
  kBadNumber,        // a number that cannot be read
  kBadDate,          // a date that cannot be read, or out of range
  kBadLogical,       // a logical that is none of T t Y y F f N n ? or blank
  kUndefinedByte,    // a byte the code page does not define
  kTypeNotRead,      // a field of a type this program does not read
  kBadValue,         // a binary or varying-length value whose bytes cannot be read
  kMemoDamaged,      // a memo whose block or length lies outside its memo file
  kTextCut,          // a text longer than a workbook's cell holds, cut there
  kNotExact,         // a value its Parquet column cannot hold exactly
  kCount
};

class Warnings {
 public:
  // `name` is the table as the user named it; `quiet` (-q) drops them all.
  Warnings(std::string name, bool quiet) : name_(std::move(name)), quiet_(quiet) {}
  // One counter per field and kind, made before the first record.
  void SetFields(std::size_t n) { counts_.assign(n, {}); }
  void Count(std::size_t field, WarningKind kind, std::uint64_t n = 1) {
    counts_[field][static_cast<std::size_t>(kind)] += n;
  }
  // A warning given once, now.
  void Say(const std::string& text) const;
  // The counted warnings, one line for each field and kind that has any.
  void Report(const TableInfo& info, const std::string& codepage) const;
  std::uint64_t Total() const;

 private:
  std::string name_;
  bool quiet_;
  std::vector<std::array<std::uint64_t, static_cast<std::size_t>(WarningKind::kCount)>> counts_;
};

// "tablecat: NAME: TEXT\n" on standard error, in one write.
void SayError(const std::string& name, const std::string& text);
