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
#include "fuzz/workdir.h"

namespace {

[[noreturn]] void Broken(const char* what, int status) {
  std::fprintf(stderr, "broken: %s (status %d)\n", what, status);
  std::abort();
}

std::uint32_t Le(const std::uint8_t* at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | at[i];
  return v;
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
  int status = RunBasetext(3, argv);
  std::fflush(stdout);
  if (status != 0 && status != 1) Broken("exit status", status);
  std::string after = ReadAll(table);
  if (after.size() != size || std::memcmp(after.data(), data, size) != 0) Broken("the table changed", status);
  if (status == 0 && size >= 12) {
    std::uint64_t records = Le(data + 4, 4);
    std::uint64_t recordSize = Le(data + 10, 2);
    if (records * (recordSize == 0 ? 1 : recordSize) > size) Broken("more records exported than the file holds", 0);
  }
  return 0;
}
