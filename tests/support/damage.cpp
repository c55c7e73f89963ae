// Damaged copies of table files and bounded runs of a program on them,
// each through the bounded runner, which reports the run's end and peak.
#include "tests/support/damage.h"

#include <gtest/gtest.h>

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
#include "tests/support/testdir.h"

namespace {

// Bounds how many runners RunDamaged keeps going side by side; at this number it collects a
// finished one before it starts the next.
constexpr std::size_t kAtOnce = 12;

// The bounded runner (tests/support/bounded) is spawned without copying this
// process, which under a sanitizer is large and slow to fork.
pid_t Start(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
            int seconds) {
  // The child carries these actions out in the order they were added. The change of directory has
  // to come first, since "console", "stderr" and the runner's "report" are relative names that
  // must land in the case's own directory.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "console", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // In a cross build both the runner and the program it bounds go through
  // the emulator: a process under it cannot start another target program
  // by itself.
  std::vector<std::string> bounded = {std::to_string(seconds), "report"};
  std::vector<std::string> run = HostCommand(program, args);
  bounded.insert(bounded.end(), run.begin(), run.end());
  std::vector<std::string> words = HostCommand(RUNBOUNDED_PATH, bounded);
  // These pointers lead into the strings of words, so words must stay alive and unchanged until
  // posix_spawnp returns.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The error comes back as the return value, not through errno. The actions are destroyed before
  // it is looked at, so the throwing path releases them too.
  int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("posix_spawn failed");
  return pid;
}

// A missing file reads as empty text, so callers can't tell it from an empty one. A run that ends
// before it creates its output is thus still a result to judge.
std::string ReadIfThere(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec) ? ReadFile(path) : std::string();
}

}  // namespace

// One case for each length short of the full one: a 3-byte file gives cuts to 0, 1 and 2 bytes, an
// empty file none. Each case holds a copy of the whole file set, so memory grows with the square
// of the file's size.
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

// The range is clipped at the file's end: first 4 and count 10 on a 6-byte file touch bytes 4 and
// 5 only.
std::vector<DamageCase> ByteDamage(const TableFiles& files, std::size_t which, std::size_t first,
                                   std::size_t count, const std::vector<std::uint8_t>& values) {
  std::vector<DamageCase> cases;
  const auto& [name, sound] = files[which];
  for (std::size_t at = first; at < first + count && at < sound.size(); ++at) {
    for (std::uint8_t v : values) {
      // A value the byte already has would leave the file sound. The cast matters where char is
      // signed: a stored 0xFF would compare as -1 and never equal 255.
      if (static_cast<std::uint8_t>(sound[at]) == v) continue;
      DamageCase c{name + " byte " + std::to_string(at) + " set to " + std::to_string(v), files};
      c.files[which].second[at] = static_cast<char>(v);
      cases.push_back(std::move(c));
    }
  }
  return cases;
}

// Runs may end in any order; the pid map leads each back to its case, so results[i] belongs to
// cases[i]. Waiting takes any child of this process, so a caller must not have children of its own
// whose status it still needs.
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
    // The runner exits with 0 only after writing its report, so anything else is a failure of the
    // test equipment and throws. A program that could not be started is different: it is reported
    // as status 127, which JudgeDamage rejects.
    if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0 || !(report >> r.status >> signal >> r.peakKb)) {
      throw std::runtime_error("the bounded runner failed in " + dir);
    }
    // The runner sets the alarm before exec, and it stays pending across exec, so the program
    // itself dies of SIGALRM when its time is up.
    r.timedOut = signal == SIGALRM;
    r.console = ReadIfThere(dir + "/console");
    r.errors = ReadIfThere(dir + "/stderr");
    r.output = ReadIfThere(dir + "/" + outputName);
    // Read back in the order of the case's files, because JudgeDamage pairs the two lists by
    // index. This must precede the removal of the directory.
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

// Lines keep their CR LF, and a last line without one is returned as it stands: "a\r\nb" gives
// "a\r\n" and "b". A line cut short therefore does not match its sound form.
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

// Trailing line breaks are dropped first, so "x\r\ny\n" gives "y"; text of nothing but breaks
// gives an empty string.
std::string LastLine(const std::string& console) {
  std::string s = console;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  std::size_t nl = s.find_last_of("\r\n");
  return nl == std::string::npos ? s : s.substr(nl + 1);
}

// Returns how many runs ended with status 0, whether or not their checks held. A run killed by a
// signal has status -1 and fails the status check.
int JudgeDamage(const std::vector<DamageCase>& cases, const std::vector<DamageResult>& results,
                const ExportRules& rules) {
  std::set<std::string> valid(rules.soundLines.begin(), rules.soundLines.end());
  int exported = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const DamageResult& r = results[i];
    SCOPED_TRACE(cases[i].what);
    EXPECT_FALSE(r.timedOut);
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.console;
    EXPECT_EQ(r.errors, "");
    EXPECT_LT(r.peakKb, rules.peakKb);
    if (r.status == 1) {
      EXPECT_EQ(rules.endings.count(LastLine(r.console)), 1u) << r.console;
      // The lines written before the failure was found stay; none invented.
      if (rules.compareLines) {
        for (const std::string& line : ExportLines(r.output)) EXPECT_EQ(valid.count(line), 1u) << "invented line " << line;
      }
    } else if (r.status == 0) {
      ++exported;
      if (!rules.doneLine.empty()) {
        EXPECT_EQ(LastLine(r.console), rules.doneLine) << r.console;
      }
      std::vector<std::string> lines = ExportLines(r.output);
      EXPECT_LE(lines.size(), rules.soundLines.size());
      if (rules.compareLines) {
        // Every record the count promised, none lost without a word.
        EXPECT_NE(r.console.find("\nProcessing " + std::to_string(lines.size()) + " Records\n"),
                  std::string::npos)
            << r.console;
        for (const std::string& line : lines) EXPECT_EQ(valid.count(line), 1u) << "invented line " << line;
      }
    }
    if (rules.mayChangeFiles && rules.mayChangeFiles(cases[i].files)) continue;
    for (std::size_t f = 0; f < r.after.size(); ++f) {
      // Compared as a bool, so a mismatch prints the file's name and not the bytes of both copies.
      EXPECT_TRUE(r.after[f].second == cases[i].files[f].second) << r.after[f].first << " changed";
    }
  }
  return exported;
}
