// Any bytes as a table through a whole run of tablecat, in each output
// format: recognised by its bytes as a .DBF or a .DB table or refused, then
// converted or refused. The table's bytes must stay as they were, the
// exit status is 0 or 1, a failed run leaves no output file, and csv,
// jsonl and sql output is valid UTF-8.
//
// Input: the table's bytes; when kMemoMark appears in them, what follows
// its first appearance is the memo file beside the table (written both as
// .DBT and .FPT), and only what comes before it is the table.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/workdir.h"
#include "tablecat/tablecat.h"

namespace {

[[noreturn]] void Broken(const char* what, const char* format, int status) {
  std::fprintf(stderr, "broken: %s (-f %s, status %d)\n", what, format, status);
  std::abort();
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

constexpr char kMemoMark[] = "\n--FZ MEMO--\n";

bool ValidUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The program's error lines would drown libFuzzer's own.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::string table = fuzzdir::HostPath("FZ TABLE.dat");
  static std::string output = fuzzdir::HostPath("out.txt");
  if (!fuzzdir::HaveWorkDir()) return 0;
  const std::uint8_t* mark = std::search(data, data + size, kMemoMark, kMemoMark + sizeof kMemoMark - 1);
  fuzzdir::RemoveFile("FZ TABLE.DBT");
  fuzzdir::RemoveFile("FZ TABLE.FPT");
  if (mark != data + size) {
    const std::uint8_t* memo = mark + sizeof kMemoMark - 1;
    auto memoSize = static_cast<std::size_t>(data + size - memo);
    if (!fuzzdir::WriteFile("FZ TABLE.DBT", memo, memoSize) || !fuzzdir::WriteFile("FZ TABLE.FPT", memo, memoSize)) {
      return 0;
    }
    size = static_cast<std::size_t>(mark - data);
  }
  if (!fuzzdir::WriteFile("FZ TABLE.dat", data, size)) return 0;
  for (const char* format : {"csv", "jsonl", "dos", "sql"}) {
    std::remove(output.c_str());
    std::string f = format;
    char program[] = "tablecat";
    char q[] = "-q";
    char fOpt[] = "-f";
    char oOpt[] = "-o";
    char* argv[] = {program, q, fOpt, f.data(), oOpt, output.data(), table.data(), nullptr};
    int status = RunTablecat(7, argv);
    if (status != 0 && status != 1) Broken("exit status", format, status);
    std::string after = ReadAll(table);
    if (after.size() != size || (size > 0 && std::memcmp(after.data(), data, size) != 0)) {
      Broken("the table changed", format, status);
    }
    if (status == 1 && Exists(output)) Broken("a failed run left an output", format, status);
    if (status == 0 && f != "dos" && !ValidUtf8(ReadAll(output))) Broken("output is not UTF-8", format, status);
  }
  return 0;
}
