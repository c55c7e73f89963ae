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

namespace {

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

int OpenWith(const char* dosName, int flags, int* handle) {
  *handle = -1;
  std::string path = PlatHostPath(dosName);
  if (path.empty()) return PLAT_ENOENT;
  int fd = open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) return OpenFailure(path);
  // A directory opens on the host but never on DOS.
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return PLAT_EACCES;
  }
  *handle = fd;
  return 0;
}

}  // namespace

int PlatOpenRW(const char* dosName, int* handle) { return OpenWith(dosName, O_RDWR, handle); }

int PlatCreate(const char* dosName, int* handle) {
  return OpenWith(dosName, O_RDWR | O_CREAT | O_TRUNC, handle);
}

int PlatOpenTextOut(const char* dosName, int* handle) {
  int rc = OpenWith(dosName, O_WRONLY | O_CREAT | O_TRUNC, handle);
  if (rc == 0) PlatRegisterText(*handle);
  return rc;
}

int PlatRead(int handle, void* buf, std::size_t n, std::size_t* got) {
  *got = 0;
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
  const char* p = static_cast<const char*>(buf);
  int rc = PlatIsTextHandle(handle) ? PlatTextWrite(handle, p, n) : PlatWriteAll(handle, p, n);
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
  std::string path = PlatHostPath(dosName);
  if (unlink(path.c_str()) != 0) return OpenFailure(path);
  return 0;
}

bool PlatIsDir(const char* dosName) {
  std::string path = PlatHostPath(dosName);
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PlatConsoleIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
