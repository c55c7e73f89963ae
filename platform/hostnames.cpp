// Host paths taken as they stand: their absolute form, and the companion
// file beside one whose extension may be in any letter case.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/hostio.h"
#include "platform/platform.h"

namespace {

// Spellings of an extension tried: every letter upper or lower case, the
// upper-case one first (it is the smaller byte), so that the first found is
// the first in byte order.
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

int PlatSiblingHost(const char* hostPath, const char* ext, std::string* sibling) {
  sibling->clear();
  std::string base(hostPath);
  std::size_t slash = base.rfind('/');
  std::size_t dot = base.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
  base.push_back('.');
  std::string cased(ext);
  std::size_t letters = 0;
  for (char c : cased) letters += IsLetter(c) ? 1 : 0;
  if (letters > kMaxCasedLetters) return PLAT_EINVAL;
  for (unsigned n = 0; n < (1u << letters); ++n) {
    std::string candidate = base + Spelling(cased, letters, n);
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0) {
      *sibling = std::move(candidate);
      return 0;
    }
  }
  return PLAT_ENOENT;
}
