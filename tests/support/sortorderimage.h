// Test support: a sort-order block built in the test and installed in the
// engine's sort-order globals for the test's lifetime. Header only; for
// tests that link the engine.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/sortorder.h"

// The 1280-byte block: weights (0..255), class and expansion words
// (256..767), upper-case forms (768..1023), lower-case forms (1024..1279).
// Installed on construction with everything zero; the built-in order is
// back once it is destroyed.
class SortOrderImage {
 public:
  SortOrderImage() {
    TOTAL = block_.data();
    ALFORD = block_.data() + 256;
    ALFUPPER = block_.data() + 768;
    ALFLOWER = block_.data() + 1024;
    TABLESORT = 1;
  }
  ~SortOrderImage() {
    TABLESORT = 0;
    TOTAL = ALFORD = ALFUPPER = ALFLOWER = nullptr;
  }
  SortOrderImage(const SortOrderImage&) = delete;
  SortOrderImage& operator=(const SortOrderImage&) = delete;

  // Character c: its class, its weight, and the character it expands into.
  void Put(int c, int cls, int weight, int expansion = 0) {
    block_[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(weight);
    block_[static_cast<std::size_t>(256 + 2 * c)] = static_cast<std::uint8_t>(cls);
    block_[static_cast<std::size_t>(256 + 2 * c + 1)] = static_cast<std::uint8_t>(expansion);
  }
  // Character c: its upper- and lower-case forms.
  void SetCase(int c, int up, int low) {
    block_[static_cast<std::size_t>(768 + c)] = static_cast<std::uint8_t>(up);
    block_[static_cast<std::size_t>(1024 + c)] = static_cast<std::uint8_t>(low);
  }
  // The block itself, for a test that makes a table malformed on purpose.
  std::array<std::uint8_t, 1280>& bytes() { return block_; }

 private:
  std::array<std::uint8_t, 1280> block_{};
};
