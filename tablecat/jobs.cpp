// Outputs through temporary files; tables in child processes.
#include "tablecat/jobs.h"

#include <map>

#include "platform/hostfiles.h"
#include "platform/platform.h"
#include "tablecat/convert.h"
#include "tablecat/reader.h"
#include "tablecat/recognise.h"
#include "tablecat/warnings.h"

namespace {

// A job whose output is open: standard output, or an output of its own.
struct Open {
  const Job* job = nullptr;
  int fd = 1;
  PlatOutput out;
};

bool Prepare(const Job& job, Open* open) {
  open->job = &job;
  if (job.output.empty()) return true;
  std::string inTheWay;
  if (int rc = job.folder.empty() ? 0 : PlatMakeDirs(job.folder, &inTheWay); rc != 0) {
    SayError(job.table, "cannot create the folder " + job.folder + " of its output: " +
                            (rc == PLAT_HOST_INTHEWAY ? "the file " + inTheWay + " is in the way" : HostErrorText(rc)));
    return false;
  }
  if (int rc = PlatOpenOutput(job.output, &open->out); rc != 0) {
    SayError(job.table, "cannot create its output " + job.output + ": " + HostErrorText(rc) +
                            (rc == PLAT_EACCES ? " (is the folder writable?)" : ""));
    return false;
  }
  open->fd = open->out.handle;
  return true;
}

// Puts the temporary file in place when the table was converted;
// otherwise removes it, leaving any earlier output as it was.
int Finish(Open& open, int status) {
  if (open.job->output.empty()) return status;
  bool closed = PlatCloseOutput(&open.out) == 0;
  if (status == 0 && !closed) {
    SayError(open.job->table, open.job->output + " could not be written: the table was not converted");
    status = 1;
  }
  if (status == 0) {
    if (int rc = PlatPlaceOutput(&open.out); rc != 0) {
      SayError(open.job->table, "cannot put its output in place as " + open.job->output + ": " + HostErrorText(rc));
      status = 1;
    }
  }
  if (status != 0) PlatDropOutput(&open.out);
  return status;
}

std::string OutName(const Job& job) { return job.output.empty() ? "standard output" : job.output; }

struct ChildArgs {
  const Open* open;
  const Options* options;
  bool progress;
};

int ChildBody(void* arg) {
  auto* a = static_cast<ChildArgs*>(arg);
  return ConvertTable(a->open->job->path, a->open->job->table, a->open->fd, OutName(*a->open->job), *a->options, a->progress);
}

}  // namespace

namespace {

std::string Folded(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string Leaf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The files a reader finds beside a table by its stem, in any letter case
// of the whole name.
const struct {
  const char* ext;
  const char* what;
} kCompanions[] = {
    {".dbt", "the memo file"},
    {".fpt", "the memo file"},
    {".cpg", "the code page file"},
    {".px", "the index"},
};

// The inputs and every name of a companion of theirs, existing or not yet
// (a memo file made beside a table would be read as its own next time):
// what no output may replace. Files are told by device and inode, so that
// a link or another spelling of a path is no way round; companions by
// their folder and their name with letter case ignored.
class Guarded {
 public:
  explicit Guarded(const std::vector<std::string>& tables) {
    for (const std::string& table : tables) {
      if (PlatFileId id = PlatHostFileId(table); id.known) files_.emplace(id, "the table " + table);
      PlatFileId folder = PlatHostFolderId(table);
      if (!folder.known) continue;
      std::string stem = Leaf(table);
      stem = stem.substr(0, stem.rfind('.'));
      for (const auto& c : kCompanions) {
        names_.emplace(std::make_pair(folder, Folded(stem) + c.ext), std::string(c.what) + " of the table " + table);
      }
    }
  }

  // What writing `output` would replace, or empty.
  std::string Overwritten(const std::string& output) const {
    PlatFileId id = PlatHostFileId(output);
    if (auto it = files_.find(id); id.known && it != files_.end()) return it->second;
    // A link is followed to the name it leads to, which is what gets replaced.
    std::string end = PlatLinkEnd(output);
    PlatFileId folder = PlatHostFolderId(end);
    if (!folder.known) return "";
    auto it = names_.find(std::make_pair(folder, Folded(Leaf(end))));
    return it == names_.end() ? "" : it->second;
  }

 private:
  std::map<PlatFileId, std::string> files_;
  std::map<std::pair<PlatFileId, std::string>, std::string> names_;
};

// True when the file's first bytes are those of a table this program reads.
bool IsTable(const std::string& path) {
  int fd = -1;
  if (PlatOpenReadHost(path.c_str(), &fd) != 0) return false;
  unsigned char head[kRecogniseBytes];
  std::size_t got = 0;
  std::uint64_t size = 0;
  bool read = PlatRead(fd, head, sizeof head, &got) == 0 && PlatFileSize(fd, &size) == 0;
  PlatClose(fd);
  return read && RecogniseTable(head, got, size) != TableKind::kNone;
}

// The tables in folder `base` + `inside` (a path inside it, ending in '/',
// or empty), and with -r those below it. A link to a folder is never
// followed: a loop cannot hold the walk, nor a link lead it out of the tree.
int Walk(const std::string& base, const std::string& inside, bool recursive, std::vector<Job>* found) {
  std::vector<PlatEntry> entries;
  if (int rc = PlatListFolder(base + inside, &entries); rc != 0) return rc;
  for (const PlatEntry& e : entries) {
    std::string path = base + inside + e.name;
    if (e.kind == PlatEntryKind::kFile && IsTable(path)) {
      Job job;
      job.table = job.path = path;
      job.folder = inside;
      found->push_back(job);
    } else if (e.kind == PlatEntryKind::kFolder && !e.link && recursive) {
      Walk(base, inside + e.name + "/", recursive, found);
    }
  }
  return 0;
}

// The tables the command line names, a folder by the tables in it, each
// with the folder inside the named one that it lies in (in `folder`,
// made absolute under -d later).
bool FindTables(const Options& options, std::vector<Job>* found, std::string* error) {
  bool input = false;
  for (const std::string& table : options.tables) {
    Job job;
    job.table = job.path = table;
    if (table == "-" || PlatIsStreamHost(table)) {
      if (table == "-" && input) {
        *error = "standard input is named twice ('-')";
        return false;
      }
      input = input || table == "-";
      job.stream = true;
    } else if (PlatIsDirHost(table.c_str())) {
      std::size_t before = found->size();
      std::string base = table.back() == '/' ? table : table + "/";
      int rc = Walk(base, "", options.recursive, found);
      if (rc == 0 && found->size() > before) continue;
      job.trouble = rc != 0 ? "the folder cannot be read: " + HostErrorText(rc)
                            : options.recursive ? "no table in this folder or below it" : "no table in this folder";
    }
    found->push_back(job);
  }
  return true;
}

// --sqlite, --postgres: each table becomes the database's table of its
// name, which SQLite compares with the letter case of ASCII letters
// ignored and PostgreSQL exactly, as we name it there (in lower case but
// with --keep-case); two inputs of one name would load one table twice.
bool PlanLoads(const Options& options, std::vector<Job>* jobs, std::string* error) {
  std::map<std::string, std::string> taken;  // name as compared -> table
  for (Job& job : *jobs) {
    job.folder.clear();
    if (!job.trouble.empty()) continue;
    const std::string& table = job.table;
    std::string name = TableName(table);
    if (options.postgres.empty() || !options.keepCase) name = Folded(name);
    auto [at, added] = taken.emplace(name, table);
    if (!added) {
      *error = "the tables " + at->second + " and " + table + " would both load the table \"" +
               TableName(table) + "\"";
      return false;
    }
    if (!options.sqlite.empty() && (table == options.sqlite || PlatSameHostFile(table, options.sqlite))) {
      *error = "the database " + options.sqlite + " would replace the table " + table;
      return false;
    }
  }
  return true;
}

}  // namespace

bool PlanJobs(const Options& options, std::vector<Job>* jobs, std::string* error) {
  if (!FindTables(options, jobs, error)) return false;
  if (!options.sqlite.empty() || !options.postgres.empty()) return PlanLoads(options, jobs, error);
  std::vector<std::string> tables;
  for (const Job& job : *jobs) tables.push_back(job.table);
  Guarded guarded(tables);
  std::map<std::string, std::string> taken;  // output -> table
  for (Job& job : *jobs) {
    const std::string& table = job.table;
    if (!job.trouble.empty()) continue;
    if (!options.directory.empty()) {
      std::string dir = options.directory;
      if (dir.back() != '/') dir += '/';
      // A folder's tables mirror its tree: its names come from a listing,
      // never "..", so no output lands outside DIR.
      std::string inside = job.folder;
      job.folder = inside.empty() ? "" : dir + inside;
      job.output = dir + inside + TableName(table) + FormatExtension(options);
    } else if (!options.output.empty() && options.output != "-") {
      job.folder.clear();
      if (!taken.empty()) {
        *error = "-o writes one table; " + options.output + " would take both " + taken.begin()->second + " and " +
                 table + ": for several, use -d DIR";
        return false;
      }
      job.output = options.output;
    } else {
      job.folder.clear();
      // Files one after another in one stream are no file a reader opens.
      if (OneFileATable(options) && &job != &jobs->front()) {
        *error = std::string("-f ") + FormatName(options) + " writes one file a table; " + jobs->front().table +
                 " and " + table + " cannot share standard output: for several, use -d DIR";
        return false;
      }
    }
    if (!job.output.empty()) {
      auto [at, added] = taken.emplace(job.output, table);
      if (!added) {
        *error = "the tables " + at->second + " and " + table + " would both write " + job.output;
        return false;
      }
      if (std::string victim = guarded.Overwritten(job.output); !victim.empty()) {
        *error = "the output " + job.output + " would replace " + victim;
        return false;
      }
    }
  }
  return true;
}

void HoldStreams(std::vector<Job>* jobs) {
  for (Job& job : *jobs) {
    if (!job.stream) continue;
    if (int rc = PlatHoldStream(job.table == "-" ? "" : job.table, &job.path); rc != 0) {
      job.trouble = "cannot be read: " + HostErrorText(rc);
    }
  }
}

int RunJobs(const std::vector<Job>& jobs, const Options& options) {
  bool terminal = PlatErrorIsTerminal();
  if (jobs.size() == 1) {
    Open open;
    if (!Prepare(jobs[0], &open)) return 1;
    int status = ConvertTable(jobs[0].path, jobs[0].table, open.fd, OutName(jobs[0]), options, terminal);
    return Finish(open, status);
  }
  // Tables that share standard output run one after the other, in order,
  // and so do the loads into one SQLite file, which takes one writer at a
  // time; PostgreSQL loads each over a connection of its own.
  bool oneByOne = jobs[0].output.empty() && options.postgres.empty();
  unsigned most = oneByOne ? 1 : (options.jobs != 0 ? options.jobs : PlatProcessorCount());
  bool progress = terminal && most == 1;
  std::vector<Open> opens(jobs.size());
  std::vector<ChildArgs> args(jobs.size());
  std::map<int, std::size_t> running;  // child id -> job
  int status = 0;
  std::size_t next = 0;
  while (next < jobs.size() || !running.empty()) {
    while (next < jobs.size() && running.size() < most) {
      std::size_t i = next++;
      if (!Prepare(jobs[i], &opens[i])) {
        status = 1;
        continue;
      }
      args[i] = {&opens[i], &options, progress};
      int pid = -1;
      if (int rc = PlatStartChild(ChildBody, &args[i], &pid); rc != 0) {
        SayError(jobs[i].table, "cannot start a process for it: " + HostErrorText(rc));
        status |= Finish(opens[i], 1);
        continue;
      }
      // The child has its own copy of the handle; the parent keeps its
      // own open until the child is done, to rename or remove the file.
      running.emplace(pid, i);
    }
    if (running.empty()) break;
    int pid = -1;
    int childStatus = 0;
    if (PlatWaitChild(&pid, &childStatus) != 0) break;
    auto it = running.find(pid);
    if (it == running.end()) continue;
    Open& open = opens[it->second];
    if (childStatus > 1) {
      SayError(open.job->table, "its conversion stopped unexpectedly (status " + std::to_string(childStatus) +
                                    "): nothing of it was kept");
    }
    status |= Finish(open, childStatus == 0 ? 0 : 1);
    running.erase(it);
  }
  return status;
}
