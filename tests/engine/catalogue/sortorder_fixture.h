// A small sort-order block for the tests of the character order: letters in
// alphabetical classes with upper case weighing less than lower case, blanks
// and digits below letters, and the ligature 0xE6 (lower) / 0xC6 (upper)
// sorting as "a" followed by "e". Installs itself in the sort-order globals
// and restores the built-in order afterwards.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "engine/catalogue/charorder.h"
#include "tests/support/sortorderimage.h"

inline constexpr std::uint8_t kLigLower = 0xE6;
inline constexpr std::uint8_t kLigUpper = 0xC6;

class SortOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Put(' ', 1, 1);
    for (int d = 0; d < 10; ++d) Put('0' + d, 2 + d, 10 + d);
    for (int i = 0; i < 26; ++i) {
      const int up = 'A' + i, low = 'a' + i;
      Put(up, 20 + i, 50 + 2 * i);
      Put(low, 20 + i, 51 + 2 * i);
      SetCase(up, up, low);
      SetCase(low, up, low);
    }
    Put(kLigUpper, 20, 50, 'E');
    Put(kLigLower, 20, 51, 'e');
    SetCase(kLigUpper, kLigUpper, kLigLower);
    SetCase(kLigLower, kLigUpper, kLigLower);
  }
  void Put(int c, int cls, int weight, int expansion = 0) { order.Put(c, cls, weight, expansion); }
  void SetCase(int c, int up, int low) { order.SetCase(c, up, low); }
  SortOrderImage order;
  std::array<std::uint8_t, 1280>& block = order.bytes();
};
