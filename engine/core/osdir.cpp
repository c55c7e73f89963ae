// Directory search with DOS wildcards, the drive and its current directory.
#include <cstring>
#include <string>
#include <string_view>

#include "engine/core/oslayer.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t kNameLen = 8;
constexpr std::size_t kExtLen = 3;

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// A name of DOS 8.3 form: 1 to 8 characters, optionally a dot and 1 to 3
// more, no second dot, no blank.
bool IsShortName(std::string_view name) {
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > kNameLen || ext.size() > kExtLen) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  return ext.find('.') == std::string_view::npos && name.find(' ') == std::string_view::npos;
}

// The 11-character form DOS matches on: name and extension padded with
// blanks, a * turning the rest of its part into ?.
std::string Template(std::string_view text) {
  std::string out(kNameLen + kExtLen, ' ');
  std::size_t dot = text.rfind('.');
  std::string_view parts[2] = {text.substr(0, dot),
                               dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1)};
  const std::size_t width[2] = {kNameLen, kExtLen};
  std::size_t at = 0;
  for (int p = 0; p < 2; ++p) {
    for (std::size_t i = 0; i < width[p]; ++i) {
      if (i < parts[p].size() && parts[p][i] == '*') {
        for (std::size_t j = i; j < width[p]; ++j) out[at + j] = '?';
        break;
      }
      if (i < parts[p].size()) out[at + i] = Upper(parts[p][i]);
    }
    at += width[p];
  }
  return out;
}

// The directory part of a pattern (up to its last separator) and its
// final component.
void SplitPattern(std::string_view pattern, std::string* dir, std::string_view* last) {
  std::size_t cut = pattern.find_last_of("\\/");
  if (cut == std::string_view::npos && pattern.size() >= 2 && pattern[1] == ':') cut = 1;
  if (cut == std::string_view::npos) {
    dir->clear();
    *last = pattern;
    return;
  }
  dir->assign(pattern.substr(0, cut + 1));
  *last = pattern.substr(cut + 1);
}

}  // namespace

bool OSWILDMATCH(const char* pattern, const char* fileName) {
  std::string want = Template(pattern);
  std::string have = Template(fileName);
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] != '?' && want[i] != have[i]) return false;
  }
  return true;
}

std::int16_t OSDIRFIRST(const char* pattern, OSSEARCH* search) {
  search->found.clear();
  search->next = 0;
  search->current.clear();
  OSSETHWHNDL();
  if (ONHOSTDRIVE(pattern) == 0) return -1;
  std::string dir;
  std::string_view last;
  SplitPattern(pattern, &dir, &last);
  std::string lastText(last);
  std::vector<std::string> names;
  if (PlatListFiles(dir.c_str(), &names) != 0) return -1;
  for (std::string& n : names) {
    if (IsShortName(n) && OSWILDMATCH(lastText.c_str(), n.c_str())) search->found.push_back(std::move(n));
  }
  return OSDIRNEXT(search);
}

std::int16_t OSDIRNEXT(OSSEARCH* search) {
  OSSETHWHNDL();
  if (search->next >= search->found.size()) return -1;
  search->current = search->found[search->next++];
  return 0;
}

std::int16_t OSCURRFILE(const OSSEARCH* search, char* name) {
  std::size_t n = search->current.size() < OSNAMESIZE - 1 ? search->current.size() : OSNAMESIZE - 1;
  std::memcpy(name, search->current.data(), n);
  name[n] = '\0';
  return 0;
}

std::int16_t OSISDOSDIR(const char* name) {
  OSSETHWHNDL();
  return ONHOSTDRIVE(name) != 0 && PlatIsDir(name) ? 1 : 0;
}

std::int16_t OSGETCURDIR(std::int16_t drive, std::span<char> buf) {
  constexpr std::int16_t kDriveC = 3;
  // The drive is asked even when it turns out not to exist.
  OSSETHWHNDL();
  if (drive != 0 && drive != kDriveC) return -1;
  std::string dos;
  int err = PlatGetCwd(&dos);
  if (err == PLAT_EBADNAME) return OSCURDIRNODOSFORM;
  if (err != 0) return -1;
  if (dos.size() + 1 > buf.size()) return -1;
  std::memcpy(buf.data(), dos.c_str(), dos.size() + 1);
  return 0;
}

std::int16_t OSGETDISK() {
  OSSETHWHNDL();
  return 2;
}

std::int16_t ONHOSTDRIVE(const char* name) {
  bool otherDrive = name[0] != '\0' && name[1] == ':' && Upper(name[0]) != 'C';
  return otherDrive ? 0 : 1;
}
