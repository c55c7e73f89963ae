#include "engine/catalogue/names.h"

#include <array>
#include <cstring>
#include <string>

#include "engine/catalogue/charorder.h"
#include "engine/catalogue/strutil.h"
#include "engine/core/errors.h"
#include "engine/core/oslayer.h"

const char FILEDELIMS[] = "\\/";
const char DBE[] = "DB";
const char PXE[] = "PX";
const char NAMEPUNCT[] = ".\\$#&@!%()-{}'`_^~";

namespace {

bool IsDelim(char c) { return c == '\\' || c == '/'; }

// Index just past the dot that starts the final component's extension, or
// npos when the final component has none.
std::size_t ExtDotEnd(const char* path) {
  std::size_t after = std::string::npos;
  for (std::size_t i = 0; path[i] != '\0'; ++i) {
    if (path[i] == '.') after = i + 1;
    else if (IsDelim(path[i])) after = std::string::npos;
  }
  return after;
}

struct Parts {
  std::string drive, dir, name, ext;
};

Parts Split(const char* path) {
  Parts p;
  const char* rest = path;
  if (rest[0] != '\0' && rest[1] == ':') {
    p.drive.assign(rest, 2);
    rest += 2;
  }
  std::string r(rest);
  std::size_t sep = r.find_last_of(FILEDELIMS);
  std::size_t nameAt = sep == std::string::npos ? 0 : sep + 1;
  p.dir = r.substr(0, nameAt);
  std::string last = r.substr(nameAt);
  std::size_t dot = last.rfind('.');
  if (dot == std::string::npos) {
    p.name = last;
  } else {
    p.name = last.substr(0, dot);
    p.ext = last.substr(dot);
  }
  return p;
}

void CopyOut(char* dst, const std::string& s) { std::memcpy(dst, s.c_str(), s.size() + 1); }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool AllowedChar(char c) {
  return IsAsciiLetter(c) || ISDIGIT1(static_cast<unsigned char>(c)) != 0 ||
         (c != '\0' && std::strchr(NAMEPUNCT, c) != nullptr);
}

bool AllAllowed(const std::string& s) {
  for (char c : s)
    if (!AllowedChar(c)) return false;
  return true;
}

bool ValidDir(const std::string& dir) {
  for (std::size_t i = 0; i < dir.size(); ++i) {
    if (IsDelim(dir[i]) && i + 1 < dir.size() && IsDelim(dir[i + 1])) return false;
    if (dir[i] == ' ' || !AllowedChar(dir[i])) return false;
  }
  return true;
}

// The drive number of a lower-case drive letter: 1 for a.
std::int16_t DriveNumber(char lowerLetter) { return static_cast<std::int16_t>(lowerLetter - 'a' + 1); }

// One of the joins that build a canonical directory. A join that would pass
// the 64-character budget could only keep to it by cutting its left operand,
// which would name another directory: the call ends with 114 instead.
std::string JoinDir(const std::string& left, const std::string& right) {
  if (left.size() + right.size() > DIRBUDGET - 1) PXERROR(PXERR_INVALIDDIRNAME);
  return left + right;
}

// The current directory of a drive that has answered, in canonical form with
// its leading and trailing backslash. A directory that has no DOS form is
// refused as one too deep for the budget is.
std::string CanonicalCurDir(std::int16_t drive) {
  // Room for any host directory; the joins below decide what may pass.
  std::array<char, 4096> cur{};
  std::int16_t answer = OSGETCURDIR(drive, cur);
  if (answer == OSCURDIRNODOSFORM) PXERROR(PXERR_INVALIDDIRNAME);
  if (answer != 0) PXERROR(PXERR_DRIVENOTREADY);
  std::string joined = cur[0] != '\0' ? JoinDir("\\", cur.data()) : std::string();
  return JoinDir(joined, "\\");
}

}  // namespace

void CHGEXT(char* dst, const char* src, const char* ext) {
  std::string s(src);
  std::size_t after = ExtDotEnd(src);
  if (after == std::string::npos) {
    s += '.';
  } else {
    s.resize(after);
  }
  s += ext;
  CopyOut(dst, s);
}

void CHGEXTDB(char* dst, const char* src) { CHGEXT(dst, src, DBE); }

void ZAPEXT(char* path) {
  if (path == nullptr) return;
  std::size_t after = ExtDotEnd(path);
  if (after != std::string::npos) path[after - 1] = '\0';
}

void GETEXTNODOT(char* dst, const char* path) {
  std::size_t after = ExtDotEnd(path);
  STRCOP(dst, after == std::string::npos ? "" : path + after);
}

std::int16_t ISEXTEQUAL(const char* path, const char* ext) {
  std::size_t after = ExtDotEnd(path);
  return CAPEQUAL(after == std::string::npos ? "" : path + after, ext);
}

void PARSEFILENAME(const char* path, char* drive, char* dir, char* name, char* ext) {
  Parts p = Split(path);
  CopyOut(drive, p.drive);
  CopyOut(dir, p.dir);
  CopyOut(name, p.name);
  CopyOut(ext, p.ext);
}

void MAKEFILENAME(char* dst, const char* drive, const char* dir, const char* name,
                  const char* ext) {
  CopyOut(dst, std::string(drive) + dir + name + ext);
}

void EXTRACTDIR(char* dst, const char* path) {
  Parts p = Split(path);
  CopyOut(dst, p.drive + p.dir);
}

void REALNAME(char* dst, const char* src) {
  Parts p = Split(src);
  if (p.drive.empty()) {
    p.drive = {static_cast<char>('a' + OSGETDISK()), ':'};
  } else {
    p.drive[0] = static_cast<char>(TOLOWER1(static_cast<unsigned char>(p.drive[0])));
  }
  if (p.dir.empty() || !IsDelim(p.dir[0])) {
    std::int16_t drive = DriveNumber(p.drive[0]);
    if (DRIVEREADY(drive) == 0) PXERROR(PXERR_DRIVENOTREADY);
    p.dir = JoinDir(CanonicalCurDir(drive), p.dir);
  }
  std::string full = p.drive + p.dir + p.name + p.ext;
  // Only a name that never passed the name rules can be longer; it is cut
  // rather than written past the 79-byte areas that hold full names.
  if (full.size() > FULLNAMESIZE - 1) full.resize(FULLNAMESIZE - 1);
  CopyOut(dst, full);
}

std::int16_t FINDFILE(const char* path) {
  OSSEARCH search{};
  return OSDIRFIRST(path, &search) == 0 ? 1 : 0;
}

std::int16_t CHECKNAME(const char* name, std::int16_t extOk) {
  if (name == nullptr) return 0;
  if (name[0] == '\0') return 1;
  if (std::strlen(name) >= 63) return 0;
  Parts p = Split(name);
  if (!p.drive.empty() && ISALPHA1(static_cast<unsigned char>(p.drive[0])) == 0) return 0;
  if (!ValidDir(p.dir)) return 0;
  if (!p.ext.empty() && (extOk == 0 || p.ext.size() > 4 || !AllAllowed(p.ext))) return 0;
  if (p.name.size() > 8 || !AllAllowed(p.name)) return 0;
  return 1;
}

std::int16_t ISDIRNAME(char* path) {
  std::size_t len = std::strlen(path);
  if (len == 0) return 1;
  if (len == 2 && path[1] == ':') return 1;
  if (path[len - 1] == '\\') return 1;
  std::array<char, NAMEBUFSIZE> full{};
  REALNAME(full.data(), path);
  if (OSISDOSDIR(full.data()) == 0) return 0;
  path[len] = '\\';
  path[len + 1] = '\0';
  return 1;
}

std::int16_t CKNOTDIRNAME(char* path) {
  return ISDIRNAME(path) != 0 ? SETPXERROR(PXERR_INVALIDTABLENAME) : 1;
}

std::int16_t VALTBLNAME(const char* name, char* dst) {
  if (name == nullptr || name[0] == '\0' || CHECKNAME(name, 0) == 0)
    return SETPXERROR(PXERR_INVALIDTABLENAME);
  CHGEXTDB(dst, name);
  REALNAME(dst, dst);
  return CKNOTDIRNAME(dst);
}

std::int16_t ISVALFILENAME(const char* name) {
  if (CHECKNAME(name, 1) == 0) return SETPXERROR(PXERR_INVALIDFILENAME);
  std::array<char, NAMEBUFSIZE> copy{};
  STRCOP(copy.data(), name);
  return CKNOTDIRNAME(copy.data());
}

std::int16_t CHKDRIVEREADY(const char* path) {
  std::int16_t drive = 0;
  if (path[0] != '\0' && path[1] == ':')
    drive = DriveNumber(static_cast<char>(TOLOWER1(static_cast<unsigned char>(path[0]))));
  return DRIVEREADY(drive) != 0 ? 1 : SETPXERROR(PXERR_DRIVENOTREADY);
}
