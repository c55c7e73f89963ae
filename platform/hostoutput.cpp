// Outputs: written through, or temporary files put in place when done.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/hostfiles.h"
#include "platform/hostio.h"
#include "platform/platform.h"

namespace {

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
// As many links as the host itself follows before it gives up (ELOOP).
constexpr int kMostLinks = 40;

// The named temporary outputs of this process, for the signal handler to
// remove. Changed only while those signals are held off, so the handler
// never meets a list half changed; made once and never freed, so that it
// outlives every output.
std::vector<std::string>* gNamed = nullptr;

// Holds the cleanup signals off for its lifetime: a signal that comes
// meanwhile is delivered when it ends.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kCleanupSignals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// Async-signal-safe: unlink, then the signal again with its default action
// (reset on entry), which ends the process as the signal would have.
void RemoveNamedOutputs(int sig) {
  for (const std::string& name : *gNamed) unlink(name.c_str());
  raise(sig);
}

void CatchSignalsOnce() {
  if (gNamed != nullptr) return;
  gNamed = new std::vector<std::string>;
  for (int sig : kCleanupSignals) {
    struct sigaction old {};
    // A signal the caller chose to ignore (nohup) stays ignored.
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = RemoveNamedOutputs;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(sig, &sa, nullptr);
  }
}

void ForgetNamed(const std::string& name) {
  SignalsHeld held;
  gNamed->erase(std::remove(gNamed->begin(), gNamed->end(), name), gNamed->end());
}

std::string FolderOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string LeafOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool AllDigits(const std::string& s, std::size_t from, std::size_t to) {
  if (from >= to) return false;
  for (std::size_t i = from; i < to; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

enum class Descriptor { kNone, kOurs, kOthers };

// Whether a path is a descriptor's name under /proc, as /dev/stdout and
// /dev/fd/N lead to: /proc/PID/fd/N or /proc/PID/task/TID/fd/N, PID this
// process or another.
Descriptor DescriptorNamed(const std::string& path, int* number) {
  std::string leaf = LeafOf(path);
  if (!AllDigits(leaf, 0, leaf.size()) || leaf.size() > 9) return Descriptor::kNone;
  std::string folder = FolderOf(path);
  char real[PATH_MAX];
  if (realpath(folder.empty() ? "." : folder.c_str(), real) == nullptr) return Descriptor::kNone;
  std::string r = real;
  const std::string proc = "/proc/";
  if (r.rfind(proc, 0) != 0 || r.size() < 9 || r.compare(r.size() - 3, 3, "/fd") != 0) return Descriptor::kNone;
  std::size_t pidEnd = r.find('/', proc.size());
  if (!AllDigits(r, proc.size(), pidEnd)) return Descriptor::kNone;
  std::string rest = r.substr(pidEnd, r.size() - 3 - pidEnd);  // "" or "/task/TID"
  if (!rest.empty() && (rest.rfind("/task/", 0) != 0 || !AllDigits(rest, 6, rest.size()))) return Descriptor::kNone;
  *number = std::atoi(leaf.c_str());
  bool ours = r.compare(proc.size(), pidEnd - proc.size(), std::to_string(getpid())) == 0;
  return ours ? Descriptor::kOurs : Descriptor::kOthers;
}

// Our own descriptor: written through a copy of it, so that its offset and
// its O_APPEND are the shell's.
int ThroughDescriptor(int number, PlatOutput* out) {
  int flags = fcntl(number, F_GETFL);
  if (flags < 0) return PlatHostErrorOf(errno);
  if ((flags & O_ACCMODE) == O_RDONLY) return PLAT_EACCES;
  int fd = fcntl(number, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (fd < 0) return PlatHostErrorOf(errno);
  out->handle = fd;
  return 0;
}

int ThroughOpen(const std::string& path, PlatOutput* out) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0 || (fd = PlatAboveStandardHandles(fd)) < 0) return PlatHostErrorOf(errno);
  out->handle = fd;
  return 0;
}

int CreateFailure(int err) { return err == ENOENT ? PLAT_ENOPATH : PlatHostErrorOf(err); }

std::string ProcName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A name of the folder's own for a moment: short, whatever the output's
// name, so that a legal output name never makes an illegal one.
std::string ShortName(const std::string& folder) {
  static unsigned counter = 0;
  return folder + ".tablecat-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

// An unnamed file in the folder, where the file system makes one and /proc
// can link it in later; -1 otherwise, errno saying why.
int Unnamed(const std::string& folder) {
  int fd = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st;
  if (lstat(ProcName(fd).c_str(), &st) != 0) {
    close(fd);
    errno = EOPNOTSUPP;
    return -1;
  }
  return fd;
}

int Temporary(const std::string& final, mode_t mode, PlatOutput* out) {
  std::string folder = FolderOf(final);
  SignalsHeld held;  // the named file is listed before a signal can see it
  int fd = Unnamed(folder);
  if (fd < 0) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return CreateFailure(errno);
    CatchSignalsOnce();
    std::string name = folder + ".tablecat-XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return CreateFailure(errno);
    gNamed->push_back(name);
    out->temp = name;
  }
  out->final = final;
  if (fchmod(fd, mode) != 0 || (fd = PlatAboveStandardHandles(fd)) < 0) {
    int rc = PlatHostErrorOf(errno);
    if (fd >= 0) close(fd);
    PlatDropOutput(out);
    return rc;
  }
  out->handle = fd;
  return 0;
}

mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// An unnamed file over an earlier one: linked under a short name, then
// renamed over it, with the signals held off between so no name is left.
int LinkOver(const std::string& from, const std::string& final) {
  SignalsHeld held;
  std::string name;
  for (int tries = 0;; ++tries) {
    name = ShortName(FolderOf(final));
    if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
    if (errno != EEXIST || tries == 100) return PlatHostErrorOf(errno);
  }
  if (rename(name.c_str(), final.c_str()) != 0) {
    int rc = PlatHostErrorOf(errno);
    unlink(name.c_str());
    return rc;
  }
  return 0;
}

}  // namespace

void PlatForgetOutputs() {
  SignalsHeld held;
  if (gNamed != nullptr) gNamed->clear();
}

int PlatOpenOutput(const std::string& hostPath, PlatOutput* out) {
  *out = PlatOutput{};
  std::string path = hostPath;
  for (int hops = 0; hops <= kMostLinks; ++hops) {
    int number = -1;
    switch (DescriptorNamed(path, &number)) {
      case Descriptor::kOurs: return ThroughDescriptor(number, out);
      case Descriptor::kOthers: return ThroughOpen(path, out);
      case Descriptor::kNone: break;
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      return errno == ENOENT ? Temporary(path, NewFileMode(), out) : PlatHostErrorOf(errno);
    }
    if (S_ISLNK(st.st_mode)) {
      if (!PlatNextLink(path, &path)) return PlatHostErrorOf(errno);
      continue;
    }
    if (S_ISDIR(st.st_mode)) return PLAT_HOST_ISFOLDER;
    if (!S_ISREG(st.st_mode)) return ThroughOpen(path, out);
    return Temporary(path, st.st_mode & 0777, out);
  }
  return PlatHostErrorOf(ELOOP);
}

int PlatCloseOutput(PlatOutput* out) {
  if (out->handle < 0) return 0;
  int rc = 0;
  // What links the unnamed file in once its writer is closed.
  if (!out->final.empty() && out->temp.empty()) {
    out->unnamed = open(ProcName(out->handle).c_str(), O_PATH | O_CLOEXEC);
    if (out->unnamed < 0) rc = PlatHostErrorOf(errno);
  }
  int closed = PlatClose(out->handle);
  out->handle = -1;
  return rc != 0 ? rc : closed;
}

int PlatPlaceOutput(PlatOutput* out) {
  if (out->final.empty()) return 0;
  if (!out->temp.empty()) {
    if (rename(out->temp.c_str(), out->final.c_str()) != 0) return PlatHostErrorOf(errno);
    ForgetNamed(out->temp);
    out->temp.clear();
    return 0;
  }
  std::string from = ProcName(out->unnamed);
  int rc = 0;
  if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, out->final.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    rc = errno == EEXIST ? LinkOver(from, out->final) : PlatHostErrorOf(errno);
  }
  if (rc == 0) {
    close(out->unnamed);
    out->unnamed = -1;
  }
  return rc;
}

void PlatDropOutput(PlatOutput* out) {
  if (out->handle >= 0) PlatClose(out->handle);
  if (out->unnamed >= 0) close(out->unnamed);
  out->handle = out->unnamed = -1;
  if (!out->temp.empty()) {
    unlink(out->temp.c_str());
    ForgetNamed(out->temp);
    out->temp.clear();
  }
}
