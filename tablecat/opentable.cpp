// Opening a table: its bytes decide which reader takes it.
#include <cctype>
#include <string>

#include "dblib/family.h"
#include "platform/hostfiles.h"
#include "platform/platform.h"
#include "tablecat/dbfreader.h"
#include "tablecat/dbreader.h"
#include "tablecat/reader.h"
#include "tablecat/recognise.h"

namespace {

// Decides from a file's first bytes and its size which reader opens it, and supplies the naming
// and error texts used around that. OpenTable reads the head, has it recognised, and passes the
// path on to the matching reader; a .DBF is probed first and may be refused. MakeNamesUnique
// relies on Folded and Taken to compare column names without regard to letter case.
std::string Folded(const std::string& s) {
  std::string f = s;
  // tolower is undefined for negative values, which a plain char above 127 can be, hence the cast.
  for (char& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return f;
}

// Whether `name` is a name before `upTo`, or the name of a field after it:
// a suffix never takes the name a later field holds itself.
bool Taken(const std::vector<Column>& columns, std::size_t upTo, const std::string& name, bool orLater) {
  std::string folded = Folded(name);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if ((i < upTo || (orLater && i > upTo)) && Folded(columns[i].name) == folded) return true;
  }
  return false;
}

}  // namespace

// Drops the folders and the last extension: data/CUSTOMER.DBF gives CUSTOMER. A leaf whose only
// dot comes first, such as .dbf, is kept whole so that the name is not empty.
std::string TableName(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string::size_type dot = leaf.rfind('.');
  return dot == std::string::npos || dot == 0 ? leaf : leaf.substr(0, dot);
}

std::string HostErrorText(int dosError) {
  switch (dosError) {
    case PLAT_ENOENT: return "no such file";
    case PLAT_ENOPATH: return "a folder of its path does not exist";
    case PLAT_EMFILE: return "too many files are open";
    case PLAT_EACCES: return "permission denied, or not a regular file";
    case PLAT_EBADF: return "no such open descriptor";
    case PLAT_HOST_NAMETOOLONG: return "name too long";
    case PLAT_HOST_READONLY: return "the file system is read-only";
    case PLAT_HOST_ISFOLDER: return "it is a folder";
    case PLAT_HOST_NOSPACE: return "no space left on the file system";
    default: return "the system could not read it (DOS error " + std::to_string(dosError) + ")";
  }
}

SurveyWhen WhenToSurvey(const Options& options) {
  if (options.schema) return SurveyWhen::kNow;
  return options.format == Format::kDos ? SurveyWhen::kNever : SurveyWhen::kWhenNeeded;
}

void MakeNamesUnique(std::vector<Column>& columns) {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::string& name = columns[i].name;
    // A name made up here gives way to a field's own, as a suffix does.
    bool madeUp = name.empty();
    if (madeUp) name = "field_" + std::to_string(i + 1);
    if (!Taken(columns, i, name, madeUp)) continue;
    for (int n = 2;; ++n) {
      std::string candidate = name + "_" + std::to_string(n);
      if (!Taken(columns, i, candidate, true)) {
        name = candidate;
        break;
      }
    }
  }
}

std::unique_ptr<TableReader> OpenTable(const std::string& path, const Options& options, Warnings& warnings,
                                       std::string* error) {
  int fd = -1;
  if (int rc = PlatOpenReadHost(path.c_str(), &fd); rc != 0) {
    *error = "cannot be opened: " + HostErrorText(rc);
    return nullptr;
  }
  unsigned char head[kRecogniseBytes];
  std::size_t got = 0;
  std::uint64_t size = 0;
  int rc = PlatRead(fd, head, sizeof head, &got);
  if (rc == 0) rc = PlatFileSize(fd, &size);
  // Closed before rc is looked at, so the failing path leaves no handle open; the readers are
  // given the path, not this handle.
  PlatClose(fd);
  if (rc != 0) {
    *error = "cannot be read: " + HostErrorText(rc);
    return nullptr;
  }
  switch (RecogniseTable(head, got, size)) {
    case TableKind::kDbf: {
      // A version that is not read, or an encrypted table, is refused
      // before any field of it is taken for text.
      DBfamInfo probed;
      std::string refusal = DBfamProbe(head, got, &probed);
      if (!refusal.empty()) {
        *error = refusal + ": not converted";
        return nullptr;
      }
      return OpenDbfTable(path, options, warnings, error);
    }
    case TableKind::kDb: return OpenDbTable(path, head[0x39], options, warnings, error);
    case TableKind::kNone: break;
  }
  *error = "not a table this program reads";
  return nullptr;
}
