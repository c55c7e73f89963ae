// DOS names onto host paths: the one drive C:, backslashes, and
// case-insensitive lookup of components.
#include "platform/platform.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The entry of `dir` that equals `name` ignoring case, smallest in byte
// order, or `name` itself when there is none.
std::string MatchInDirectory(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return name;
  std::string best;
  bool found = false;
  while (dirent* e = readdir(d)) {
    std::string_view entry(e->d_name);
    if (!SameIgnoringCase(entry, name)) continue;
    if (!found || entry < std::string_view(best)) best.assign(entry);
    found = true;
  }
  closedir(d);
  return found ? best : name;
}

std::vector<std::string> SplitComponents(const std::string& path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (c == '/') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  parts.push_back(cur);
  return parts;
}

}  // namespace

int PlatHostPath(const char* dosName, std::string* hostPath) {
  hostPath->clear();
  std::string path(dosName);
  // A drive letter is the one byte before a colon; only C: exists.
  if (path.size() >= 2 && path[1] == ':') {
    if (path[0] != 'c' && path[0] != 'C') return PLAT_EDRIVE;
    path.erase(0, 2);
  }
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.empty() || Exists(path)) {
    *hostPath = std::move(path);
    return 0;
  }

  // Rebuild component by component; "", "." and ".." are taken as they are.
  std::vector<std::string> parts = SplitComponents(path);
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string next = out;
    if (i > 0) next.push_back('/');
    if (part.empty() || part == "." || part == ".." || Exists(next + part)) {
      out = next + part;
      continue;
    }
    std::string dir = out.empty() && i > 0 ? std::string("/") : out;
    out = next + MatchInDirectory(dir, part);
  }
  *hostPath = std::move(out);
  return 0;
}
