// The test harness's own contact with the host: temporary directories and
// child processes. (The product reaches the host only through platform/.)
#include "tests/support/testdir.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#ifndef TARGET_EMULATOR
// HostCommand splits this on whitespace, so it can hold a launcher followed by its own arguments.
#define TARGET_EMULATOR ""
#endif

// Moves the whole process into a fresh directory, so relative paths used by the test resolve
// there. The old working directory is saved first because the destructor has to return to it.
TestDir::TestDir() {
  previous_ = std::filesystem::current_path().string();
  std::string tmpl = (std::filesystem::temp_directory_path() / "pxtest-XXXXXX").string();
  // mkdtemp replaces the X's in place, so tmpl holds the real name only after this call.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  std::filesystem::current_path(path_);
}

TestDir::~TestDir() {
  std::error_code ec;
  // Step out before the tree is removed, so the process isn't left in a deleted directory. The
  // error_code forms keep filesystem errors from throwing out of the destructor.
  std::filesystem::current_path(previous_, ec);
  // Read-only files and directories made by a test must not stop the clean-up.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(path_, ec);
}

namespace {

// An ELF file's class, byte order and machine: what decides whether it
// runs here or needs the emulator. Empty for anything else (a script).
std::string MachineOf(const std::string& path) {
  // Twenty bytes reach just past the ELF machine field at offsets 18 and 19; a shorter file fails
  // the read and yields the empty result.
  char head[20] = {};
  std::ifstream in(path, std::ios::binary);
  // The literal is split because "\x7fE" would be read as one longer hex escape.
  if (!in.read(head, sizeof head) || std::string(head, 4) != "\x7f" "ELF") return {};
  // Four characters, zero bytes included: a little-endian x86-64 program gives 2, 1, 62, 0.
  return {head[4], head[5], head[18], head[19]};
}

}  // namespace

// Builds the argument vector that RunProgram and RunFull pass to execvp. The emulator's words stay
// in front only when the program's ELF identity equals this process's own; a script has an empty
// identity and is started directly.
std::vector<std::string> HostCommand(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> words;
  std::istringstream emulator(TARGET_EMULATOR);
  for (std::string w; emulator >> w;) words.push_back(w);
  // Under the emulator this process is itself a target program, so its own
  // image names the target's machine.
  if (!words.empty() && MachineOf(program) != MachineOf("/proc/self/exe")) words.clear();
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

// Captures standard output only; standard error stays the caller's. The status is the exit code,
// 127 if exec fails, or -1 if a signal ended the child.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> words = HostCommand(program, args);
  int pipefd[2];
  if (pipe(pipefd) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(pipefd[1], 1);
    close(pipefd[0]);
    close(pipefd[1]);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // _exit skips the exit handlers and stdio buffers copied from the parent, which exit would run
    // and flush a second time.
    _exit(127);
  }
  // While the parent holds this write end, the read loop below would never see end of file.
  close(pipefd[1]);
  RunResult result;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) result.console.append(buf, static_cast<std::size_t>(n));
  close(pipefd[0]);
  int wstatus = 0;
  // Waiting comes after draining the pipe: a child blocked on a full pipe would never exit.
  waitpid(pid, &wstatus, 0);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return result;
}

// Maps each regular file's relative path to its bytes, leaving out symlinks and names ending in
// .txt in any letter case.
std::map<std::string, std::string> InputFilesHere() {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(".", ec); !ec && it != decltype(it)(); it.increment(ec)) {
    if (it->is_symlink() || !it->is_regular_file()) continue;
    std::string name = it->path().lexically_relative(".").string();
    std::string tail = name.size() >= 4 ? name.substr(name.size() - 4) : name;
    for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (tail == ".TXT") continue;
    std::ifstream in(it->path(), std::ios::binary);
    files[name] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

FullRun RunFull(const std::string& program, const std::vector<std::string>& args, const std::string& input) {
  // Files rather than pipes: nothing can fill up and hold the child.
  char outName[] = "/tmp/pxrun-out-XXXXXX";
  char errName[] = "/tmp/pxrun-err-XXXXXX";
  char inName[] = "/tmp/pxrun-in-XXXXXX";
  int outFd = mkstemp(outName), errFd = mkstemp(errName), inFd = mkstemp(inName);
  if (outFd < 0 || errFd < 0 || inFd < 0) throw std::runtime_error("mkstemp failed");
  if (write(inFd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) throw std::runtime_error("write failed");
  // The child shares this file offset, which the write left at the end; without the rewind it
  // would read no input.
  lseek(inFd, 0, SEEK_SET);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(inFd, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    std::vector<std::string> words = HostCommand(program, args);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  FullRun r;
  // Signal deaths map above 128, so SIGKILL (9) gives 137.
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  // Opening by name starts at offset zero, whereas outFd and errFd share the offset the child's
  // output advanced.
  auto slurp = [](const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  r.out = slurp(outName);
  r.err = slurp(errName);
  close(outFd);
  close(errFd);
  close(inFd);
  unlink(outName);
  unlink(errName);
  unlink(inName);
  return r;
}

void KeepFixtureCopies(const std::string& suite, const std::string& folder) {
  // Set before RunFull forks, so the suite inherits it; RunFull returns only after the child ends,
  // so unsetting it then affects later children only.
  setenv("TABLE_FIXTURE_COPIES", folder.c_str(), 1);
  RunFull(suite, {"--gtest_brief=1"});
  unsetenv("TABLE_FIXTURE_COPIES");
}
