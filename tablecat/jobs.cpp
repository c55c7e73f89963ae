// Outputs through temporary files; tables in child processes.
#include "tablecat/jobs.h"

#include <map>

#include "platform/hostfiles.h"
#include "platform/platform.h"
#include "tablecat/convert.h"
#include "tablecat/reader.h"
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
  return ConvertTable(a->open->job->table, a->open->fd, OutName(*a->open->job), *a->options, a->progress);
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

// --sqlite, --postgres: each table becomes the database's table of its
// name, which SQLite compares with the letter case of ASCII letters
// ignored and PostgreSQL exactly, as we name it there (in lower case but
// with --keep-case); two inputs of one name would load one table twice.
bool PlanLoads(const Options& options, std::vector<Job>* jobs, std::string* error) {
  std::map<std::string, std::string> taken;  // name as compared -> table
  for (const std::string& table : options.tables) {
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
    jobs->push_back(Job{table, ""});
  }
  return true;
}

}  // namespace

bool PlanJobs(const Options& options, std::vector<Job>* jobs, std::string* error) {
  if (!options.sqlite.empty() || !options.postgres.empty()) return PlanLoads(options, jobs, error);
  Guarded guarded(options.tables);
  std::map<std::string, std::string> taken;  // output -> table
  for (const std::string& table : options.tables) {
    Job job{table, ""};
    if (!options.directory.empty()) {
      std::string dir = options.directory;
      if (dir.back() != '/') dir += '/';
      job.output = dir + TableName(table) + FormatExtension(options);
    } else if (!options.output.empty() && options.output != "-") {
      job.output = options.output;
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
    jobs->push_back(job);
  }
  return true;
}

int RunJobs(const std::vector<Job>& jobs, const Options& options) {
  bool terminal = PlatErrorIsTerminal();
  if (jobs.size() == 1) {
    Open open;
    if (!Prepare(jobs[0], &open)) return 1;
    int status = ConvertTable(jobs[0].table, open.fd, OutName(jobs[0]), options, terminal);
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
