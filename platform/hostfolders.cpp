// Folders listed for the tables in them, and inputs that are streams held
// in unnamed temporary files so that they can be read like any table.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/hostfiles.h"
#include "platform/hostio.h"
#include "platform/platform.h"

namespace {

std::string Folded(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The kind of a folder's entry: a link is followed to tell a file from a
// folder, and said to be a link, which a walk of a tree does not follow.
PlatEntry EntryAt(int dirFd, const char* name) {
  PlatEntry e;
  e.name = name;
  struct stat st;
  if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return e;
  e.link = S_ISLNK(st.st_mode);
  if (e.link && fstatat(dirFd, name, &st, 0) != 0) return e;
  e.kind = S_ISREG(st.st_mode) ? PlatEntryKind::kFile : S_ISDIR(st.st_mode) ? PlatEntryKind::kFolder : PlatEntryKind::kOther;
  return e;
}

// An unnamed file for the bytes of a stream, in the temporary folder; a
// named one removed at once where the file system has no unnamed files.
int HoldingFile() {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = folder + "/tablecat-XXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

// Copies everything `from` gives into `to`.
int CopyAll(int from, int to) {
  std::vector<char> buf(1 << 20);
  while (true) {
    ssize_t n = read(from, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return PlatHostErrorOf(errno);
    if (n == 0) return 0;
    for (ssize_t put = 0; put < n;) {
      ssize_t w = write(to, buf.data() + put, static_cast<std::size_t>(n - put));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return PlatHostErrorOf(errno);
      put += w;
    }
  }
}

}  // namespace

int PlatListFolder(const std::string& hostPath, std::vector<PlatEntry>* entries) {
  DIR* dir = opendir(hostPath.c_str());
  if (dir == nullptr) return PlatHostErrorOf(errno);
  int dirFd = dirfd(dir);
  while (const dirent* d = readdir(dir)) {
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    entries->push_back(EntryAt(dirFd, d->d_name));
  }
  closedir(dir);
  std::sort(entries->begin(), entries->end(), [](const PlatEntry& a, const PlatEntry& b) { return a.name < b.name; });
  return 0;
}

bool PlatIsStreamHost(const std::string& hostPath) {
  struct stat st;
  return stat(hostPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

int PlatHoldStream(const std::string& hostPath, std::string* readable) {
  int from = 0;
  if (!hostPath.empty()) {
    from = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return PlatHostErrorOf(errno);
  }
  struct stat st;
  if (hostPath.empty() && fstat(0, &st) == 0 && S_ISREG(st.st_mode)) {
    // A file on standard input is read where it is, by its descriptor's
    // name, which has no companions beside it.
    *readable = "/proc/self/fd/0";
    return 0;
  }
  int held = HoldingFile();
  int rc = held < 0 ? PlatHostErrorOf(errno) : 0;
  if (rc == 0) rc = CopyAll(from, held);
  if (!hostPath.empty()) close(from);
  if (rc == 0 && (held = PlatAboveStandardHandles(held)) < 0) rc = PlatHostErrorOf(errno);
  if (rc != 0) {
    if (held >= 0) close(held);
    return rc;
  }
  // Kept open for the whole run: the children read it by the same name.
  *readable = "/proc/self/fd/" + std::to_string(held);
  return 0;
}

std::vector<std::string> PlatOtherCases(const std::string& hostPath) {
  std::string::size_type slash = hostPath.rfind('/');
  std::string folder = slash == std::string::npos ? "." : hostPath.substr(0, slash + 1);
  std::string leaf = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
  std::vector<PlatEntry> entries;
  std::vector<std::string> found;
  if (leaf.empty() || PlatListFolder(folder, &entries) != 0) return found;
  for (const PlatEntry& e : entries) {
    if (e.name != leaf && Folded(e.name) == Folded(leaf)) found.push_back(e.name);
  }
  return found;
}
