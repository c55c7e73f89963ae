// Directory listings and the working directory.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/hostio.h"
#include "platform/platform.h"

// Both calls translate between DOS and host naming, in opposite directions: the listing turns its
// argument into a host path before reading it, while the working directory is read from the host
// and rewritten with backslashes. Each clears its result first and returns 0 or a DOS error
// number.
int PlatListFiles(const char* dosDir, std::vector<std::string>* names) {
  names->clear();
  // "" and "c:" alone name the working directory, as on DOS.
  std::string dir;
  if (int rc = PlatHostPath(dosDir, &dir); rc != 0) return rc;
  if (dir.empty()) dir = ".";
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return errno == ENOENT ? PLAT_ENOPATH : PlatDosError();
  std::string path = dir;
  if (path.back() != '/') path.push_back('/');
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    struct stat st;
    // stat follows links, so a link to a regular file is listed under the link's own name.
    if (stat((path + e->d_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names->emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(names->begin(), names->end());
  return 0;
}

int PlatGetCwd(std::string* dosDir) {
  dosDir->clear();
  std::string buf(256, '\0');
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return PlatDosError();
    buf.resize(buf.size() * 2);
  }
  std::string host(buf.c_str());
  // A backslash inside a host name would read as a separator in the result.
  if (host.find('\\') != std::string::npos) return PLAT_EBADNAME;
  // "/data/in" becomes "data\in"; the root itself leaves the result empty.
  std::size_t start = host.find_first_not_of('/');
  if (start == std::string::npos) return 0;
  dosDir->assign(host, start);
  std::replace(dosDir->begin(), dosDir->end(), '/', '\\');
  return 0;
}
