// Any bytes as an .NDX index of a small table: open it, search, and step
// both ways with bounds. Nothing may crash, read out of bounds or hang.
#include <cstdint>
#include <cstdio>
#include <string>

#include "dblib/dblib.h"
#include "fuzz/workdir.h"

namespace {

// A table of 40 records of one 10-byte character field.
std::string SmallTable() {
  std::string t(32, '\0');
  t[0] = 0x03;
  t[4] = 40;
  t[8] = 32 + 32 + 1;
  t[10] = 11;
  std::string field(32, '\0');
  field.replace(0, 4, "NAME");
  field[11] = 'C';
  field[16] = 10;
  t += field;
  t.push_back(0x0D);
  for (int r = 0; r < 40; ++r) t += " KEY" + std::to_string(1000 + r) + "  ";
  t.push_back(0x1A);
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool tableWritten = [] {
    std::string t = SmallTable();
    return fuzzdir::HaveWorkDir() && fuzzdir::WriteFile("FZ.DBF", t.data(), t.size());
  }();
  if (!tableWritten || !fuzzdir::WriteFile("FZ.NDX", data, size)) return 0;

  DBdbf_Header* dbf = OpenDB(fuzzdir::HostPath("FZ.DBF").c_str());
  if (dbf == nullptr) return 0;
  if (OpenDBX(dbf, fuzzdir::HostPath("FZ.NDX").c_str()) != 0) {
    static const char* const keys[] = {"KEY1000   ", "KEY1020   ", "", "\xff\xff\xff"};
    for (const char* key : keys) {
      ReadDBkey(dbf, key);
      for (int i = 0; i < 100 && NextDBkey(dbf); ++i) {
      }
      ReadDBkey(dbf, key);
      for (int i = 0; i < 100 && PrevDBkey(dbf); ++i) {
      }
    }
  }
  CloseDB(dbf);
  return 0;
}
