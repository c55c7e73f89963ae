// The run: a usage error stops before anything is read or written.
#include "tablecat/tablecat.h"

#include <cstring>
#include <vector>

#include "platform/hostfiles.h"
#include "platform/platform.h"
#include "tablecat/jobs.h"
#include "tablecat/options.h"
#include "tablecat/reader.h"
#include "tablecat/pgloader.h"
#include "tablecat/sqliteloader.h"
#include "tablecat/warnings.h"

namespace {

int UsageError(const std::string& text) {
  PlatWriteError("tablecat: " + text + "\nTry 'tablecat --help' for more information.\n");
  return 2;
}

void PutOut(const char* text) {
  std::size_t put = 0;
  PlatWrite(1, text, std::strlen(text), &put);
}

// What stops a folder being made: a message about files ("or not a
// regular file") would mislead here.
std::string FolderTrouble(int rc, const std::string& inTheWay) {
  if (rc == PLAT_EACCES) return "permission denied";
  if (rc == PLAT_HOST_INTHEWAY) return "the file " + inTheWay + " is in the way";
  return HostErrorText(rc);
}

}  // namespace

int RunTablecat(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) return UsageError(error);
  if (options.help) {
    PutOut(kHelpText);
    return 0;
  }
  if (options.version) {
    PutOut("tablecat 1.3\n");
    return 0;
  }
  // dos is every record, as the DOS export writes them; a schema lists
  // the table's own fields.
  if (options.format == Format::kDos) options.deleted = DeletedMode::kKeep;
  if (options.schema || options.info) options.deleted = DeletedMode::kSkip;
  if (!options.postgres.empty() && !CheckConnectionString(options.postgres, &error)) return UsageError(error);
  // A workbook or a Parquet file is bytes for programs, which a terminal
  // would only garble.
  if (OneFileATable(options) && options.directory.empty() &&
      PlatOutputIsTerminal(options.output == "-" ? "" : options.output)) {
    return UsageError(options.format == Format::kXlsx
                          ? "-f xlsx does not write to a terminal: name a file with -o or a folder with -d"
                          : "-f parquet writes a binary file: name one with -o FILE or -d DIR, or send it to a pipe");
  }
  std::vector<Job> jobs;
  if (!PlanJobs(options, &jobs, &error)) return UsageError(error);
  if (!options.sqlite.empty() && !CheckDatabase(options.sqlite, &error)) {
    PlatWriteError("tablecat: " + error + "\n");
    return 1;
  }
  // A server that cannot be reached, or refuses us, is found once, before
  // any table: each table is named as not loaded, in PostgreSQL's words.
  if (!options.postgres.empty() && !CheckServer(options.postgres, &error)) {
    for (const Job& job : jobs) SayError(job.table, error);
    return 1;
  }
  // Standard input is read only once the command line is known good.
  HoldStreams(&jobs);
  bool troubled = false;
  for (const Job& job : jobs) {
    if (!job.trouble.empty()) PlatWriteError("tablecat: " + job.table + ": " + job.trouble + "\n");
    troubled = troubled || !job.trouble.empty();
  }
  std::erase_if(jobs, [](const Job& job) { return !job.trouble.empty(); });
  if (jobs.empty()) return 1;
  if (!options.directory.empty()) {
    std::string inTheWay;
    if (int rc = PlatMakeDirs(options.directory, &inTheWay); rc != 0) {
      PlatWriteError("tablecat: " + options.directory + ": cannot create the folder: " + FolderTrouble(rc, inTheWay) + "\n");
      return 1;
    }
  }
  return RunJobs(jobs, options) | (troubled ? 1 : 0);
}
