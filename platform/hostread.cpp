// Read-only files by host path, file sizes, companion files.
#include "platform/hostread.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/hostio.h"
#include "platform/platform.h"

namespace {

bool IsRegular(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Folds ASCII letters only; bytes above 127 must match exactly.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string WithCase(std::string s, bool upper) {
  for (char& c : s) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return s;
}

}  // namespace

// Checks the file type twice, by path before the open and on the descriptor after it, and hands
// out the handle only once every step has succeeded; until then it stays -1.
int PlatOpenReadOnly(const char* hostPath, int* handle) {
  *handle = -1;
  if (hostPath == nullptr || *hostPath == '\0') return PLAT_ENOENT;
  struct stat st;
  // A failed stat is not reported here: the open below fails in its turn and supplies the error.
  if (stat(hostPath, &st) == 0 && !S_ISREG(st.st_mode)) return PLAT_EACCES;
  // O_NONBLOCK: a FIFO put in the file's place meanwhile must not hold the open.
  int fd = open(hostPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return PlatDosError();
  // The path may name another file by now, so what was really opened is checked again.
  int rc = fstat(fd, &st) != 0 ? PlatDosError() : S_ISREG(st.st_mode) ? 0 : PLAT_EACCES;
  int flags = rc == 0 ? fcntl(fd, F_GETFL) : 0;
  // The flag was wanted for the open alone; clearing just that bit keeps the other status flags.
  if (rc == 0 && (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) rc = PlatDosError();
  // Handles 0 to 2 belong to the console even when the parent closed them.
  if (rc == 0 && fd <= STDERR_FILENO) {
    // Takes the lowest free descriptor from 3 up. The original is closed either way, and on
    // failure fd becomes -1, so the cleanup below does not close it twice.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) rc = PlatDosError();
    close(fd);
    fd = moved;
  }
  if (rc != 0) {
    if (fd >= 0) close(fd);
    return rc;
  }
  *handle = fd;
  return 0;
}

int PlatFileSize(int handle, std::uint64_t* size) {
  *size = 0;
  struct stat st;
  if (fstat(handle, &st) != 0) return PlatDosError();
  *size = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

// Tries two exact spellings first and scans the directory only when neither is a regular file. The
// extension is joined straight to the stem, so it must bring its own dot.
int PlatFindBeside(const char* hostPath, const char* ext, std::string* found) {
  found->clear();
  std::string path(hostPath);
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string file = path.substr(dir.size());
  std::size_t dot = file.rfind('.');
  // Only the last extension goes: "T.V1.DB" gives "T.V1". A leading dot starts a name, not an
  // extension, so ".T" stays whole.
  std::string stem = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
  std::string want = stem + ext;
  // Upper case wins when both spellings exist; the stem keeps the case it was given in.
  for (bool upper : {true, false}) {
    std::string exact = dir + stem + WithCase(ext, upper);
    if (IsRegular(exact)) {
      *found = exact;
      return 0;
    }
  }
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return errno == ENOENT ? PLAT_ENOPATH : PlatDosError();
  // The scan ignores case in the stem too. readdir has no fixed order, so all matches are gathered
  // and the smallest in byte order is taken, which keeps the choice repeatable.
  std::vector<std::string> matches;
  while (dirent* e = readdir(d)) {
    if (SameIgnoringCase(e->d_name, want) && IsRegular(dir + e->d_name)) matches.emplace_back(e->d_name);
  }
  closedir(d);
  if (matches.empty()) return PLAT_ENOENT;
  *found = dir + *std::min_element(matches.begin(), matches.end());
  return 0;
}
