// Any bytes as a .DBF table through the whole of basetext: the command
// line, the output file, the structure listing, the record loop and the
// value formatting, as a run of the program does them. The table's bytes
// must stay as they were, the exit status is 0 or 1, and a run that ends
// with 0 cannot have exported more records than the file holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "basetext/export.h"
#include "dblib/dblib.h"
#include "fuzz/workdir.h"

namespace {

[[noreturn]] void Broken(const char* what, int status) {
  std::fprintf(stderr, "broken: %s (status %d)\n", what, status);
  std::abort();
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The program's console lines would drown libFuzzer's own.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::string table = fuzzdir::HostPath("FZ.DBF");
  if (!fuzzdir::HaveWorkDir() || !fuzzdir::WriteFile("FZ.DBF", data, size)) return 0;
  char program[] = "basetext";
  char option[] = "-S";
  char* argv[] = {program, table.data(), option, nullptr};
  int status = basetext::RunBasetext(3, argv);
  std::fflush(stdout);
  if (status != 0 && status != 1) Broken("exit status", status);
  std::string after = ReadAll(table);
  if (after.size() != size || std::memcmp(after.data(), data, size) != 0) Broken("the table changed", status);
  if (status == 0 && size >= 12) {
    // Each record's fields must lie in the file; the padding a record
    // length may add after the last field need not, for the last record.
    DBdbf_Header* h = OpenDB(table.c_str());
    if (h == nullptr) Broken("a table that exported does not open", 0);
    std::uint64_t records = h->RecordCnt;
    std::uint64_t end = records == 0 ? 0 : h->StartOffset + (records - 1) * h->RecordLength + h->recBytes;
    CloseDB(h);
    if (end > size) Broken("more records exported than the file holds", 0);
  }
  return 0;
}
