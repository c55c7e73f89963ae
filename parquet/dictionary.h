// parquet: a column chunk's dictionary. Owns the distinct values in the
// order first seen, kept in their plain encoding (the dictionary page's
// body), and an open-addressing table that finds a value's index with no
// allocation per value. Calls the C++ library; called by the column chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace parquet {

class Dictionary {
 public:
  // `lengthPrefixed`: values are byte arrays, each after its length.
  explicit Dictionary(bool lengthPrefixed) : lengthPrefixed_(lengthPrefixed) {}
  // The value's index, the value added when it is new.
  std::uint32_t Index(std::string_view value);
  std::size_t Count() const { return count_; }
  const std::string& Plain() const { return plain_; }
  // The plain encoding of the value of `index` (with its length, for
  // byte arrays).
  std::string_view PlainOf(std::uint32_t index) const {
    std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] : plain_.size();
    return std::string_view(plain_).substr(starts_[index], end - starts_[index]);
  }
  void Clear();

 private:
  static constexpr std::uint32_t kEmpty = 0xffffffffu;
  // Eight bytes a slot: where the value stands comes from starts_.
  struct Slot {
    std::uint32_t tag = 0;  // the hash's high half
    std::uint32_t index = kEmpty;
  };
  void Grow();
  std::size_t Find(std::string_view value, std::uint64_t hash) const;
  // The value of `index` itself, without a length in front.
  std::string_view ValueOf(std::uint32_t index) const {
    std::string_view v = PlainOf(index);
    return lengthPrefixed_ ? v.substr(4) : v;
  }

  bool lengthPrefixed_;
  std::vector<Slot> slots_;  // a power of two, at most half full
  std::string plain_;
  std::vector<std::uint32_t> starts_;  // of each value's plain encoding in plain_
  std::size_t count_ = 0;
};

}  // namespace parquet
