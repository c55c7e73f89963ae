// Temporary files, directories, children, the clock, the terminal.
#include "platform/hostfiles.h"

#include <fcntl.h>
#include <sched.h>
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

// A path that ends in a slash has an empty leaf.
std::string Leaf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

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
  // Device and inode together identify a file, and stat follows links, so a link and its target
  // count as one file.
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Recurses on the parent until it meets an existing directory, then creates on the way back. For
// "a/b/c/" with only "a" present, the trailing slash is skipped, "a/b" is made first and then
// "a/b/c/".
int PlatMakeDirs(const std::string& hostPath) {
  if (hostPath.empty() || PlatIsDirHost(hostPath.c_str())) return 0;
  std::string::size_type slash = hostPath.find_last_not_of('/');
  slash = slash == std::string::npos ? std::string::npos : hostPath.rfind('/', slash);
  if (slash != std::string::npos && slash > 0) {
    if (int rc = PlatMakeDirs(hostPath.substr(0, slash)); rc != 0) return rc;
  }
  // EEXIST is let through because another process may have made the directory since the check
  // above; the next line then tells a directory from a file of that name.
  if (mkdir(hostPath.c_str(), 0777) != 0 && errno != EEXIST) return PlatDosError();
  return PlatIsDirHost(hostPath.c_str()) ? 0 : PLAT_ENOPATH;
}

int PlatCreateTempBeside(const std::string& finalPath, int* handle, std::string* tempPath) {
  *handle = -1;
  std::string::size_type slash = finalPath.rfind('/');
  std::string prefix = slash == std::string::npos ? "" : finalPath.substr(0, slash + 1);
  // "out/T.csv" gives "out/.T.csv.tmp-" and six random characters. Staying in the same folder
  // matters because rename cannot cross file systems.
  std::string tmpl = prefix + "." + Leaf(finalPath) + ".tmp-XXXXXX";
  int fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return PlatDosError();
  // The mask can only be read by setting it, so it is put back at once. mkostemp creates the file
  // as 0600; with a mask of 022 the fchmod below makes it 0644.
  mode_t mask = umask(0);
  umask(mask);
  // PlatAboveStandardHandles closes the old descriptor even when it fails, leaving fd at -1, so
  // only a failed fchmod leaves one to close.
  if (fchmod(fd, 0666 & ~mask) != 0 || (fd = PlatAboveStandardHandles(fd)) < 0) {
    int rc = PlatDosError();
    if (fd >= 0) close(fd);
    unlink(tmpl.c_str());
    return rc;
  }
  *handle = fd;
  *tempPath = tmpl;
  return 0;
}

int PlatOpenSpecialOutput(const std::string& hostPath, int* handle) {
  *handle = -1;
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return PLAT_ENOENT;
  int fd = open(hostPath.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0 || (fd = PlatAboveStandardHandles(fd)) < 0) return PlatDosError();
  *handle = fd;
  return 0;
}

int PlatRenameOver(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : PlatDosError();
}

int PlatRemoveFile(const std::string& hostPath) { return unlink(hostPath.c_str()) == 0 ? 0 : PlatDosError(); }

bool PlatErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void PlatWriteError(const std::string& text) { PlatWriteAll(STDERR_FILENO, text.data(), text.size()); }

// Only the difference between two results means anything, as the starting point is arbitrary.
double PlatSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

unsigned PlatProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask can hold fewer processors than are online; the online count serves only when
  // the mask cannot be read.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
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
    int status = body(arg);
    std::fflush(stdout);
    // _exit skips the exit handlers and static destructors inherited from the parent, and also the
    // stdio flush, hence the fflush before it. The parent sees only the low 8 bits of the status.
    _exit(status);
  }
  *pid = static_cast<int>(child);
  return 0;
}

// A child that exits with 3 gives 3, one killed by signal 9 gives 137. With no child left to wait
// for, waitpid fails and the caller gets an error number.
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
