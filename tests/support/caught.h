// Test support: runs engine work behind a catch point of its own, as a
// public call's frame would, so that a raised error comes back as a value
// instead of leaving the test. Header only; for tests and fuzz targets that
// link the engine.
#pragma once

#include <cstdint>

#include "engine/core/exstack.h"

// Returns the value the catch point received: 0 when work ran to its end,
// else the exception kind (EX_ENGINE, EX_INTERNAL ...).
template <typename Work>
std::int16_t Caught(Work&& work) {
  CATCHPOINT cp{};
  PUSHEX(&cp);
  std::int16_t got = EXTRY(cp, work);
  POPANDRESETCURREX();
  return got;
}
