// Damaged copies of table files and bounded runs of a program on them,
// each through the bounded runner, which reports the run's end and peak.
#include "tests/support/damage.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>

#include "tests/support/dbfwriter.h"

namespace {

constexpr std::size_t kAtOnce = 12;

// The bounded runner (tests/support/bounded) is spawned without copying this
// process, which under a sanitizer is large and slow to fork.
pid_t Start(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
            int seconds) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "console", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> words = {RUNBOUNDED_PATH, std::to_string(seconds), "report", program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int failed = posix_spawn(&pid, RUNBOUNDED_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("posix_spawn failed");
  return pid;
}

std::string ReadIfThere(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec) ? ReadFile(path) : std::string();
}

}  // namespace

std::vector<DamageCase> Truncations(const TableFiles& files, std::size_t which) {
  std::vector<DamageCase> cases;
  const auto& [name, bytes] = files[which];
  for (std::size_t len = 0; len < bytes.size(); ++len) {
    DamageCase c{name + " cut to " + std::to_string(len) + " bytes", files};
    c.files[which].second.resize(len);
    cases.push_back(std::move(c));
  }
  return cases;
}

std::vector<DamageCase> ByteDamage(const TableFiles& files, std::size_t which, std::size_t first,
                                   std::size_t count, const std::vector<std::uint8_t>& values) {
  std::vector<DamageCase> cases;
  const auto& [name, sound] = files[which];
  for (std::size_t at = first; at < first + count && at < sound.size(); ++at) {
    for (std::uint8_t v : values) {
      if (static_cast<std::uint8_t>(sound[at]) == v) continue;
      DamageCase c{name + " byte " + std::to_string(at) + " set to " + std::to_string(v), files};
      c.files[which].second[at] = static_cast<char>(v);
      cases.push_back(std::move(c));
    }
  }
  return cases;
}

std::vector<DamageResult> RunDamaged(const std::string& program, const std::vector<std::string>& args,
                                     const std::string& outputName, const std::vector<DamageCase>& cases,
                                     int seconds) {
  std::vector<DamageResult> results(cases.size());
  std::map<pid_t, std::size_t> running;
  auto dirOf = [](std::size_t i) { return "case" + std::to_string(i); };
  auto reap = [&] {
    int wstatus = 0;
    pid_t pid = waitpid(-1, &wstatus, 0);
    if (pid < 0) throw std::runtime_error("waitpid failed");
    auto it = running.find(pid);
    if (it == running.end()) return;
    std::size_t i = it->second;
    running.erase(it);
    DamageResult& r = results[i];
    std::string dir = dirOf(i);
    int signal = 0;
    std::istringstream report(ReadIfThere(dir + "/report"));
    if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0 || !(report >> r.status >> signal >> r.peakKb)) {
      throw std::runtime_error("the bounded runner failed in " + dir);
    }
    r.timedOut = signal == SIGALRM;
    r.console = ReadIfThere(dir + "/console");
    r.errors = ReadIfThere(dir + "/stderr");
    r.output = ReadIfThere(dir + "/" + outputName);
    for (const auto& f : cases[i].files) r.after.emplace_back(f.first, ReadIfThere(dir + "/" + f.first));
    std::filesystem::remove_all(dir);
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (running.size() >= kAtOnce) reap();
    std::string dir = dirOf(i);
    std::filesystem::create_directory(dir);
    for (const auto& [name, bytes] : cases[i].files) WriteFile(dir + "/" + name, bytes);
    running[Start(program, args, dir, seconds)] = i;
  }
  while (!running.empty()) reap();
  return results;
}

std::vector<std::string> ExportLines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < output.size()) {
    std::size_t end = output.find("\r\n", from);
    end = end == std::string::npos ? output.size() : end + 2;
    lines.push_back(output.substr(from, end - from));
    from = end;
  }
  return lines;
}
