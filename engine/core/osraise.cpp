// The raising file functions: the system functions with their failures
// raised as engine errors.
#include <array>

#include "engine/core/errors.h"
#include "engine/core/oslayer.h"
#include "engine/core/upcalls.h"

namespace {

void RaiseIf(PXCODE code) {
  if (code != 0) PXERROR(code);
}

}  // namespace

std::int16_t OPEN1(const char* name, std::int16_t) {
  std::int16_t h = 0;
  RaiseIf(OSOPENRW(name, OSDENYNONE, &h));
  return h;
}

std::int16_t CREAT1(const char* name) {
  std::int16_t h = 0;
  RaiseIf(OSCREATE(name, &h));
  return h;
}

void CLOSE1(std::int16_t handle) { RaiseIf(OSCLOSE(handle)); }

std::uint16_t READ1(std::int16_t handle, void* buf, std::uint16_t n) {
  std::uint16_t got = 0;
  RaiseIf(OSREAD(handle, buf, n, &got));
  return got;
}

std::int32_t READNC(std::int16_t handle, void* buf, std::uint16_t n) {
  std::uint16_t got = 0;
  return OSREAD(handle, buf, n, &got) == 0 ? got : -1;
}

std::uint16_t WRITE1(std::int16_t handle, const void* buf, std::uint16_t n) {
  std::uint16_t put = 0;
  RaiseIf(OSWRITE(handle, buf, n, &put));
  return put;
}

std::uint16_t WRITENC(std::int16_t handle, const void* buf, std::uint16_t n) {
  std::uint16_t put = 0;
  return OSWRITE(handle, buf, n, &put) == 0 ? put : 0;
}

std::int32_t LSEEK2(std::int16_t handle, std::int32_t position) {
  std::int32_t at = -1;
  RaiseIf(OSSEEK(handle, position, 0, &at));
  return at;
}

void UNLINK2(const char* name) {
  std::array<char, 80> full{};
  const char* target = name;
  if (UPCALL_REALNAME != nullptr) {
    UPCALL_REALNAME(full.data(), name);
    target = full.data();
  }
  if (OSUNLINK(target) != 0) INTERNERR(217);
}

std::int16_t DRIVEREADY(std::int16_t drive) {
  // Room for any host directory: only the drive's answer matters here.
  std::array<char, 4096> dir{};
  // A directory without DOS form is still an answer: the drive is there.
  std::int16_t answered = OSGETCURDIR(drive, dir) >= 0;
  INT_ERROR_CODE = 0;
  return answered;
}

std::int16_t LETTERTONUMBER(int c) {
  if (c <= 0) return 0;
  if (c >= 'a' && c <= 'z') c -= 32;
  return static_cast<std::int16_t>(c - 64);
}
