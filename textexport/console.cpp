/*
 * Builds the output name and prints console lines, errors too, to stdout; the failure printers
 * return 1 for use as exit status.
 */
#include "textexport/console.h"

#include <cstdio>

namespace textexport {

std::string OutputName(const char* arg) {
  std::string name(arg);
  std::string::size_type dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  return name + ".TXT";
}

int ProgressPercent(std::int64_t done, std::int64_t total) {
  // Division truncates, so 99 stays until done reaches total: 2147483584 of 2147483647 gives 99.
  return total > 0 ? static_cast<int>(done * 100 / total) : 100;
}

void ShowProgress(std::int64_t done, std::int64_t total, bool terminal) {
  std::printf("%3d%% Completed\r", ProgressPercent(done, total));
  // A carriage return does not flush a line-buffered stream, so the text could sit unseen.
  if (terminal) std::fflush(stdout);
}

int ShowUsage(int argc, char** argv, const char* fallback, const char* table) {
  // With argc 0, argv[0] is null and must not reach %s.
  std::printf("Usage %s <%s> [-S]\n", argc > 0 ? argv[0] : fallback, table);
  return 1;
}

int CouldNotOpen(const std::string& name) {
  std::printf("%s Could Not Be Opened\n", name.c_str());
  return 1;
}

int CouldNotWrite(const std::string& name) {
  std::printf("%s Could Not Be Written\n", name.c_str());
  return 1;
}

int ReportError(const char* message) {
  std::printf("Error: [%s]\n", message);
  return 1;
}

}  // namespace textexport
