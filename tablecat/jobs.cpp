// Outputs through temporary files; tables in child processes.
#include "tablecat/jobs.h"

#include <map>

#include "platform/hostfiles.h"
#include "platform/platform.h"
#include "tablecat/convert.h"
#include "tablecat/reader.h"
#include "tablecat/warnings.h"

namespace {

// A job whose output file is open: its temporary file and handle.
struct Open {
  const Job* job = nullptr;
  int fd = 1;
  std::string temp;
};

bool Prepare(const Job& job, Open* open) {
  open->job = &job;
  if (job.output.empty()) return true;
  // A device or FIFO named as the output is written through: replacing it
  // by a renamed file would destroy it (think of -o /dev/null run as root).
  if (PlatOpenSpecialOutput(job.output, &open->fd) == 0) return true;
  if (int rc = PlatCreateTempBeside(job.output, &open->fd, &open->temp); rc != 0) {
    SayError(job.table, "cannot create its output beside " + job.output + ": " + HostErrorText(rc) +
                            " (is the folder writable?)");
    return false;
  }
  return true;
}

// Renames the temporary file over the output when the table was
// converted; otherwise removes it, leaving any earlier output as it was.
int Finish(Open& open, int status) {
  if (open.job->output.empty()) return status;
  bool closed = PlatClose(open.fd) == 0;
  if (status == 0 && !closed) {
    SayError(open.job->table, open.job->output + " could not be written: the table was not converted");
    status = 1;
  }
  if (open.temp.empty()) return status;
  if (status == 0) {
    if (int rc = PlatRenameOver(open.temp, open.job->output); rc != 0) {
      SayError(open.job->table, "cannot put its output in place as " + open.job->output + ": " + HostErrorText(rc));
      status = 1;
    }
  }
  if (status != 0) PlatRemoveFile(open.temp);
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

// --sqlite: each table becomes the database's table of its name, which
// SQLite compares with the letter case of ASCII letters ignored; two
// inputs of one name would load one table twice.
bool PlanLoads(const Options& options, std::vector<Job>* jobs, std::string* error) {
  std::map<std::string, std::string> taken;  // name folded -> table
  for (const std::string& table : options.tables) {
    std::string name = TableName(table);
    for (char& c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    auto [at, added] = taken.emplace(name, table);
    if (!added) {
      *error = "the tables " + at->second + " and " + table + " would both load the table \"" +
               TableName(table) + "\"";
      return false;
    }
    if (table == options.sqlite || PlatSameHostFile(table, options.sqlite)) {
      *error = "the database " + options.sqlite + " would replace the table " + table;
      return false;
    }
    jobs->push_back(Job{table, ""});
  }
  return true;
}

}  // namespace

bool PlanJobs(const Options& options, std::vector<Job>* jobs, std::string* error) {
  if (!options.sqlite.empty()) return PlanLoads(options, jobs, error);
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
      for (const std::string& input : options.tables) {
        if (input == job.output || PlatSameHostFile(input, job.output)) {
          *error = "the output " + job.output + " would replace the table " + input;
          return false;
        }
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
  // Tables that share standard output run one after the other, in order.
  bool toStdout = jobs[0].output.empty();
  unsigned most = toStdout ? 1 : (options.jobs != 0 ? options.jobs : PlatProcessorCount());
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
