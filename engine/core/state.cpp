// The engine's global state and its initial values.
#include "engine/core/state.h"

std::int16_t ISAM_STATE = ISAM_NOTSTARTED;
std::int16_t NET_STATE = 0;

std::int16_t MAXTABLES = 5;
std::int16_t MAXRECBUFS = 10;
std::int16_t MAXLOCKS = 32;
std::int16_t HWHANDLER = 1;
std::int16_t NUMSLOTS = 0;

std::int16_t AVAILHANDLES = 0;

std::int16_t NETTYPE = 0;
std::array<char, NETDIRSIZE> NETDIR{};

CATCHPOINT PXCATCHPOINT{};

// No call yet: no codes, no notes, no catch point, no scratch level.
CALLWORDS PXCALLWORDS{.actMemPtr = -1};
