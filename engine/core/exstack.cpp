// The exception stack: catch points, pending exceptions, unwinding.
#include "engine/core/exstack.h"

#include "engine/core/errors.h"

std::array<CATCHPOINT*, EXSTACKSIZE> EXSTACK{};

void EXINIT() {
  STACKX = 0;
  EXVECTOR = 0;
}

void POPANDRESETCURREX() {
  RESETEX(POLLEX());
  POPEX();
}

void CHECKEX() {
  if (EXVECTOR == 0) return;
  if (STACKX <= 0 || STACKX > EXSTACKSIZE) EXFATAL(232);
  // STACKX counts the entries, so the top one lies at STACKX - 1. Throwing leaves the exception's
  // bit set; POPANDRESETCURREX clears it.
  throw EXUNWIND{EXSTACK[static_cast<std::size_t>(STACKX - 1)], POLLEX()};
}

void SETEX(std::int16_t n) {
  if (n >= 0 && n < 16) EXVECTOR = static_cast<std::uint16_t>(EXVECTOR | (1u << n));
}

void RESETEX(std::int16_t n) {
  if (n >= 0 && n < 16) EXVECTOR = static_cast<std::uint16_t>(EXVECTOR & ~(1u << n));
}

// The lowest number wins: with 2 and 5 pending it returns 2. Bits 0 and 8 to 15 can be set but are
// reported as 0.
std::int16_t POLLEX() {
  if (EXVECTOR == 0) return 0;
  for (std::int16_t n = 1; n <= 7; ++n) {
    if (EXVECTOR & (1u << n)) return n;
  }
  return 0;
}

std::int16_t EXNOTLOWDISK() {
  std::int16_t n = POLLEX();
  return n == EX_LOWDISK ? 0 : n;
}

std::int16_t EXFROMBADALLOC() {
  PX_ERROR_CODE = PXERR_OUTOFMEMORY;
  SETEX(EX_ENGINE);
  // May differ from EX_ENGINE when a lower-numbered exception is already pending.
  return POLLEX();
}
