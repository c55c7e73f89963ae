// Temporary files, directories, children, the clock, the terminal.
#include "platform/hostfiles.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/hostio.h"
#include "platform/platform.h"

namespace {

// The folder part of a path, with its slash; empty for a bare name.
std::string FolderOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  // The slash stays so that a name can be appended directly: "a/b" gives "a/", "/b" gives "/", and
  // "b" gives an empty string.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// EROFS and EISDIR must be caught here, because PlatDosErrorOf folds both into PLAT_EACCES and the
// user would lose the reason.
int PlatHostErrorOf(int hostErr) {
  switch (hostErr) {
    case ENAMETOOLONG: return PLAT_HOST_NAMETOOLONG;
    case EROFS: return PLAT_HOST_READONLY;
    case EISDIR: return PLAT_HOST_ISFOLDER;
    case ENOSPC:
    case EDQUOT: return PLAT_HOST_NOSPACE;
    default: return PlatDosErrorOf(hostErr);
  }
}

int PlatFileSize(int handle, std::uint64_t* size) {
  *size = 0;
  struct stat st;
  if (fstat(handle, &st) != 0) return PlatDosError();
  *size = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

bool PlatHostExists(const std::string& hostPath) {
  struct stat st;
  return lstat(hostPath.c_str(), &st) == 0;
}

bool PlatSameHostFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

PlatFileId IdOf(const char* path) {
  PlatFileId id;
  struct stat st;
  // The defaults stay, so `known` is false and the zero device and inode must not be compared as a
  // real file.
  if (stat(path, &st) != 0) return id;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.known = true;
  return id;
}

}  // namespace

PlatFileId PlatHostFileId(const std::string& hostPath) { return IdOf(hostPath.c_str()); }

PlatFileId PlatHostFolderId(const std::string& hostPath) {
  std::string folder = FolderOf(hostPath);
  // A bare name lies in the current folder, and stat would fail on an empty path.
  return IdOf(folder.empty() ? "." : folder.c_str());
}

bool PlatNextLink(const std::string& path, std::string* next) {
  char target[4096];
  ssize_t n = readlink(path.c_str(), target, sizeof target);
  // A result that fills the buffer may have been cut short, so it is refused rather than followed
  // to a wrong name. A path that is no link gives -1 and ends here too.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return false;
  std::string to(target, static_cast<std::size_t>(n));
  *next = to[0] == '/' ? to : FolderOf(path) + to;
  return true;
}

std::string PlatLinkEnd(const std::string& hostPath) {
  std::string path = hostPath;
  // As many links as the host itself follows before it gives up (ELOOP).
  for (int hops = 0; hops < 40; ++hops) {
    std::string next;
    if (!PlatNextLink(path, &next)) break;
    path = next;
  }
  // In a ring of links the loop runs out, and the path returned is still a link.
  return path;
}

int PlatMakeDirs(const std::string& hostPath, std::string* inTheWay) {
  if (hostPath.empty() || PlatIsDirHost(hostPath.c_str())) return 0;
  std::string::size_type slash = hostPath.find_last_not_of('/');
  // Searching back from the last character that is no slash skips trailing slashes: for "a/b//"
  // that character is at 2, the slash found is at 1, and the parent is "a".
  slash = slash == std::string::npos ? std::string::npos : hostPath.rfind('/', slash);
  if (slash != std::string::npos && slash > 0) {
    if (int rc = PlatMakeDirs(hostPath.substr(0, slash), inTheWay); rc != 0) return rc;
  }
  // EEXIST is no failure yet: another process may have just made the folder, or a file may hold
  // the name. The check that follows tells which.
  if (mkdir(hostPath.c_str(), 0777) != 0 && errno != EEXIST) return PlatHostErrorOf(errno);
  if (PlatIsDirHost(hostPath.c_str())) return 0;
  // Something that is no folder holds the name.
  *inTheWay = hostPath;
  while (inTheWay->size() > 1 && inTheWay->back() == '/') inTheWay->pop_back();
  return PLAT_HOST_INTHEWAY;
}

bool PlatErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool PlatOutputIsTerminal(const std::string& hostPath) {
  if (hostPath.empty()) return isatty(STDOUT_FILENO) == 1;
  struct stat st {};
  if (stat(hostPath.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  // O_NOCTTY keeps a terminal from becoming this process's controlling one, and O_NONBLOCK keeps
  // the open from waiting on a device that is not ready.
  int fd = open(hostPath.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool terminal = isatty(fd) == 1;
  close(fd);
  return terminal;
}

void PlatWriteError(const std::string& text) { PlatWriteAll(STDERR_FILENO, text.data(), text.size()); }

double PlatSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

unsigned PlatProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  // Reached when the affinity call fails, as it does where the kernel's processor mask is larger
  // than cpu_set_t.
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 1u;
}

int PlatStartChild(int (*body)(void*), void* arg, int* pid) {
  *pid = -1;
  // What the parent has buffered must not be written twice.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t child = fork();
  if (child < 0) return PlatDosError();
  if (child == 0) {
    // The parent alone removes or keeps the temporary outputs.
    PlatForgetOutputs();
    int status = body(arg);
    std::fflush(stdout);
    // _exit skips the exit handlers and static destructors inherited from the parent, so stdout
    // had to be flushed by hand. Only the low 8 bits of the status reach the parent: 256 arrives
    // as 0.
    _exit(status);
  }
  *pid = static_cast<int>(child);
  return 0;
}

// A child killed by signal 9 gives 137, the same as one that returned 137. With no child left,
// waitpid fails with ECHILD, which comes back as PLAT_EOTHER.
int PlatWaitChild(int* pid, int* status) {
  int wstatus = 0;
  pid_t done;
  do {
    done = waitpid(-1, &wstatus, 0);
  } while (done < 0 && errno == EINTR);
  if (done < 0) return PlatDosError();
  *pid = static_cast<int>(done);
  *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + (WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0);
  return 0;
}

void PlatWidenSendBuffer(int socket, int bytes) {
  if (socket >= 0) setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}
