// Host paths taken as they stand: their absolute form, and the companion
// file beside one, whose name may be in any letter case.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/hostio.h"
#include "platform/platform.h"

namespace {

// Where the folder cannot be listed (searchable but not readable), the
// spellings of the extension are tried after the stem as written: every
// letter upper or lower case, the upper-case one first (it is the smaller
// byte), so that the first found is the first in byte order.
constexpr std::size_t kMaxCasedLetters = 8;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Spelling number `n` of ext: the k-th letter from the left is lower case
// when bit (letters - 1 - k) of n is set.
std::string Spelling(const std::string& ext, std::size_t letters, unsigned n) {
  std::string out = ext;
  std::size_t k = 0;
  for (char& c : out) {
    if (!IsLetter(c)) continue;
    bool lower = (n >> (letters - 1 - k)) & 1u;
    c = lower ? Lower(c) : Upper(c);
    ++k;
  }
  return out;
}

}  // namespace

int PlatAbsoluteHost(const char* hostPath, std::string* absolute) {
  absolute->clear();
  if (hostPath[0] == '/') {
    absolute->assign(hostPath);
    return 0;
  }
  std::string cwd(256, '\0');
  while (getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE) return PlatDosError();
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(std::strlen(cwd.c_str()));
  if (cwd.back() != '/') cwd.push_back('/');
  *absolute = cwd + hostPath;
  return 0;
}

bool PlatIsDirHost(const char* hostPath) {
  struct stat st;
  return stat(hostPath, &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

bool SameLetters(const char* a, const std::string& b) {
  std::size_t i = 0;
  for (; a[i] != '\0' && i < b.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return a[i] == '\0' && i == b.size();
}

// A name answers only when the host finds a file behind it (a link is
// followed), as the open that comes after it needs.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

int BySpelling(const std::string& base, const char* ext, std::string* sibling) {
  std::string cased(ext);
  std::size_t letters = 0;
  for (char c : cased) letters += IsLetter(c) ? 1 : 0;
  if (letters > kMaxCasedLetters) return PLAT_EINVAL;
  for (unsigned n = 0; n < (1u << letters); ++n) {
    std::string candidate = base + Spelling(cased, letters, n);
    if (Exists(candidate)) {
      *sibling = std::move(candidate);
      return 0;
    }
  }
  return PLAT_ENOENT;
}

// The names in `folder` that answer to `wanted` in any letter case: those
// with `stem` as written in *own, the rest in *others. False when the
// folder cannot be listed.
bool Answers(const std::string& folder, const std::string& stem, const std::string& wanted,
             std::vector<std::string>* own, std::vector<std::string>* others) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return false;
  while (const dirent* e = readdir(dir)) {
    if (!SameLetters(e->d_name, wanted) || !Exists(folder + e->d_name)) continue;
    (std::strncmp(e->d_name, stem.c_str(), stem.size()) == 0 ? own : others)->push_back(e->d_name);
  }
  closedir(dir);
  std::sort(own->begin(), own->end());
  std::sort(others->begin(), others->end());
  return true;
}

}  // namespace

int PlatSiblingHost(const char* hostPath, const char* ext, std::string* sibling, std::vector<std::string>* ties) {
  sibling->clear();
  if (ties != nullptr) ties->clear();
  std::string path(hostPath);
  std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string leaf = path.substr(folder.size());
  std::string stem = leaf.substr(0, leaf.rfind('.'));
  std::vector<std::string> own, others;
  if (!Answers(folder, stem, stem + "." + ext, &own, &others)) return BySpelling(folder + stem + ".", ext, sibling);
  if (own.empty() && others.size() > 1) {
    if (ties != nullptr) {
      for (const std::string& name : others) ties->push_back(folder + name);
    }
    return PLAT_ENOTUNIQUE;
  }
  const std::vector<std::string>& answer = own.empty() ? others : own;
  if (answer.empty()) return PLAT_ENOENT;
  *sibling = folder + answer.front();
  return 0;
}
