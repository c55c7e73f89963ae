// Binary file handles: open, create, read, write, seek, close, delete, status.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/hostio.h"
#include "platform/platform.h"

int PlatDosErrorOf(int hostErr) {
  switch (hostErr) {
    case ENOENT: return PLAT_ENOENT;
    case ENOTDIR: return PLAT_ENOPATH;
    case EMFILE:
    case ENFILE: return PLAT_EMFILE;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return PLAT_EACCES;
    case EBADF: return PLAT_EBADF;
    case EINVAL: return PLAT_EINVAL;
    case ENXIO:
    case ENODEV: return PLAT_EDRIVE;
    default: return PLAT_EOTHER;
  }
}

int PlatDosError() { return PlatDosErrorOf(errno); }

int PlatAboveStandardHandles(int fd) {
  if (fd > STDERR_FILENO) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  int err = errno;
  close(fd);
  errno = err;
  return moved;
}

namespace {

// Table files beyond 4 GiB are addressed with the host's own offsets.
static_assert(sizeof(off_t) >= 8, "file positions need 64 bits");

// DOS tells a missing file from a missing directory; the host says ENOENT
// for both, so look at the directory part.
int OpenFailure(const std::string& path) {
  int err = errno;
  if (err != ENOENT) return PlatDosErrorOf(err);
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return PLAT_ENOENT;
  struct stat st;
  std::string dir = path.substr(0, slash);
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return PLAT_ENOPATH;
  return PLAT_ENOENT;
}

// What an opened file may be. A table or index is a regular file, also
// when it is opened for reading only; the output of a program may also be
// a device or a pipe.
enum class Kind { kTable, kReadTable, kOutput };

// DOS's read-only attribute is a file without any write permission bit.
// Root could write such a file on the host; DOS refuses everybody.
bool ReadOnlyAttribute(const struct stat& st) { return (st.st_mode & 0222) == 0; }

int Refusal(const struct stat& st, Kind kind) {
  if (kind != Kind::kOutput && !S_ISREG(st.st_mode)) return PLAT_EACCES;
  if (S_ISDIR(st.st_mode)) return PLAT_EACCES;  // a directory opens on the host but never on DOS
  // Only a file opened to be written is refused for its read-only attribute.
  if (kind != Kind::kReadTable && S_ISREG(st.st_mode) && ReadOnlyAttribute(st)) return PLAT_EACCES;
  return 0;
}

// Reads and writes of a table wait for the disk as any file's do.
int ClearNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? 0 : PlatDosError();
}

int OpenPath(const std::string& path, int flags, Kind kind, int* handle) {
  *handle = -1;
  if (path.empty()) return PLAT_ENOENT;
  // Refused before the open, so that truncation never reaches a file that
  // is not ours to write.
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (int rc = Refusal(st, kind); rc != 0) return rc;
  }
  // A table open must not wait on a FIFO put in the file's place meanwhile.
  int extra = kind != Kind::kOutput ? O_NONBLOCK : 0;
  int fd = open(path.c_str(), flags | extra | O_CLOEXEC, 0666);
  if (fd < 0) return OpenFailure(path);
  int rc = fstat(fd, &st) == 0 ? Refusal(st, kind) : PlatDosError();
  if (rc == 0 && extra != 0) rc = ClearNonBlocking(fd);
  if (rc == 0 && (fd = PlatAboveStandardHandles(fd)) < 0) rc = PlatDosError();
  if (rc != 0) {
    if (fd >= 0) close(fd);
    return rc;
  }
  *handle = fd;
  return 0;
}

int OpenWith(const char* dosName, int flags, Kind kind, int* handle) {
  *handle = -1;
  std::string path;
  if (int rc = PlatHostPath(dosName, &path); rc != 0) return rc;
  return OpenPath(path, flags, kind, handle);
}

}  // namespace

int PlatOpenRW(const char* dosName, int* handle) { return OpenWith(dosName, O_RDWR, Kind::kTable, handle); }

int PlatCreate(const char* dosName, int* handle) {
  return OpenWith(dosName, O_RDWR | O_CREAT | O_TRUNC, Kind::kTable, handle);
}

int PlatOpenReadHost(const char* hostPath, int* handle) {
  return OpenPath(hostPath, O_RDONLY, Kind::kReadTable, handle);
}

int PlatOpenTextOut(const char* dosName, int* handle) {
  int rc = OpenWith(dosName, O_WRONLY | O_CREAT | O_TRUNC, Kind::kOutput, handle);
  if (rc == 0) PlatRegisterText(*handle);
  return rc;
}

int PlatFailReadAt = 0;
int PlatFailWriteAt = 0;

namespace {

bool FailNow(int& countdown) { return countdown > 0 && --countdown == 0; }

}  // namespace

int PlatRead(int handle, void* buf, std::size_t n, std::size_t* got) {
  *got = 0;
  if (FailNow(PlatFailReadAt)) return PLAT_EOTHER;
  char* p = static_cast<char*>(buf);
  while (*got < n) {
    ssize_t r = read(handle, p + *got, n - *got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return PlatDosError();
    }
    if (r == 0) break;
    *got += static_cast<std::size_t>(r);
  }
  return 0;
}

int PlatReadAt(int handle, std::uint64_t pos, void* buf, std::size_t n, std::size_t* got) {
  *got = 0;
  if (FailNow(PlatFailReadAt)) return PLAT_EOTHER;
  char* p = static_cast<char*>(buf);
  while (*got < n) {
    ssize_t r = pread(handle, p + *got, n - *got, static_cast<off_t>(pos + *got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return PlatDosError();
    }
    if (r == 0) break;
    *got += static_cast<std::size_t>(r);
  }
  return 0;
}

int PlatWriteAll(int fd, const char* buf, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t w = write(fd, buf + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return PlatDosError();
    }
    if (w == 0) return PLAT_EOTHER;
    done += static_cast<std::size_t>(w);
  }
  return 0;
}

int PlatWrite(int handle, const void* buf, std::size_t n, std::size_t* put) {
  *put = 0;
  if (FailNow(PlatFailWriteAt)) return PLAT_EOTHER;
  const char* p = static_cast<const char*>(buf);
  int rc = PlatIsTextHandle(handle) ? PlatTextWrite(handle, p, n) : PlatWriteAll(handle, p, n);
  if (rc == 0) *put = n;
  return rc;
}

int PlatWriteTranslated(int handle, const void* buf, std::size_t n, std::size_t* put) {
  *put = 0;
  const char* p = static_cast<const char*>(buf);
  int rc = PlatIsTextHandle(handle) ? PlatTextWriteThrough(handle, p, n) : PlatWriteAll(handle, p, n);
  if (rc == 0) *put = n;
  return rc;
}

int PlatSeek(int handle, std::int64_t offset, int origin, std::int64_t* newPos) {
  *newPos = -1;
  int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  off_t r = lseek(handle, static_cast<off_t>(offset), whence);
  if (r < 0) return PlatDosError();
  *newPos = static_cast<std::int64_t>(r);
  return 0;
}

int PlatClose(int handle) {
  int rc = PlatIsTextHandle(handle) ? PlatTextClose(handle) : 0;
  if (close(handle) != 0 && rc == 0) rc = PlatDosError();
  return rc;
}

int PlatUnlink(const char* dosName) {
  std::string path;
  if (int rc = PlatHostPath(dosName, &path); rc != 0) return rc;
  if (unlink(path.c_str()) != 0) return OpenFailure(path);
  return 0;
}

bool PlatIsDir(const char* dosName) {
  std::string path;
  struct stat st;
  return PlatHostPath(dosName, &path) == 0 && !path.empty() && stat(path.c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode);
}

bool PlatSameFile(const char* dosA, const char* dosB) {
  std::string a, b;
  struct stat sa, sb;
  if (PlatHostPath(dosA, &a) != 0 || PlatHostPath(dosB, &b) != 0 || a.empty() || b.empty()) return false;
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool PlatConsoleIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
