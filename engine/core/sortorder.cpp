// The sort-order globals: the built-in order until a start-up says otherwise.
#include "engine/core/sortorder.h"

std::int16_t TABLESORT = 0;
std::uint16_t SORTSIG = 0;
std::uint8_t* TOTAL = nullptr;
std::uint8_t* ALFORD = nullptr;
std::uint8_t* ALFUPPER = nullptr;
std::uint8_t* ALFLOWER = nullptr;
