// Files for a library that writes by path name, and the terminal test of
// an output.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/hostfiles.h"
#include "platform/hostio.h"
#include "platform/platform.h"

std::string PlatHandlePath(int handle) { return "/proc/self/fd/" + std::to_string(handle); }

bool PlatHandleIsFreshFile(int handle) {
  struct stat st;
  if (fstat(handle, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) return false;
  int flags = fcntl(handle, F_GETFL);
  return flags >= 0 && (flags & O_APPEND) == 0 && lseek(handle, 0, SEEK_CUR) == 0;
}

std::string PlatScratchFolder() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

int PlatOpenScratch(const std::string& folder, int* handle) {
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return PlatHostErrorOf(errno);
  struct stat st;
  // The library opens it again through /proc: without /proc it cannot.
  if (lstat(PlatHandlePath(fd).c_str(), &st) != 0) {
    close(fd);
    return PLAT_EOTHER;
  }
  if ((fd = PlatAboveStandardHandles(fd)) < 0) return PlatHostErrorOf(errno);
  *handle = fd;
  return 0;
}

