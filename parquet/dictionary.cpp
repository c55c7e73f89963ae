// Dictionary lookup by open addressing, linear probing.
#include "parquet/dictionary.h"

#include <cstring>

#include "parquet/encoding.h"

namespace parquet {

namespace {

// Eight bytes at p, of which the first n (1 to 8) are the value's.
std::uint64_t Word(const char* p, std::size_t n) {
  std::uint64_t w = 0;
  std::memcpy(&w, p, n);
  return w;
}

std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 32;
  h *= 0xd6e8feb86659fd93u;
  h ^= h >> 32;
  return h;
}

// A hash of the bytes, a word at a time. Only where a value sits in the
// table depends on it (and so on the host's byte order); the dictionary's
// order, which reaches the file, is the order values were first seen.
std::uint64_t Hash(std::string_view v) {
  const char* p = v.data();
  std::size_t n = v.size();
  std::uint64_t h = 0x9e3779b97f4a7c15u ^ n;
  for (; n > 8; p += 8, n -= 8) h = (h ^ Word(p, 8)) * 0xbf58476d1ce4e5b9u;
  if (n > 0) h = (h ^ Word(p, n)) * 0x94d049bb133111ebu;
  return Mix(h);
}

}  // namespace

std::size_t Dictionary::Find(std::string_view value, std::uint64_t hash) const {
  std::size_t mask = slots_.size() - 1;
  auto tag = static_cast<std::uint32_t>(hash >> 32);
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.index == kEmpty) return i;
    if (s.tag == tag && ValueOf(s.index) == value) return i;
  }
}

void Dictionary::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
  std::size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.index == kEmpty) continue;
    std::uint64_t hash = Hash(ValueOf(s.index));
    std::size_t i = hash & mask;
    while (slots_[i].index != kEmpty) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

std::uint32_t Dictionary::Index(std::string_view value) {
  if (2 * (count_ + 1) > slots_.size()) Grow();
  std::uint64_t hash = Hash(value);
  Slot& s = slots_[Find(value, hash)];
  if (s.index != kEmpty) return s.index;
  starts_.push_back(static_cast<std::uint32_t>(plain_.size()));
  if (lengthPrefixed_) PutLittle32(plain_, static_cast<std::uint32_t>(value.size()));
  s.tag = static_cast<std::uint32_t>(hash >> 32);
  s.index = static_cast<std::uint32_t>(count_++);
  plain_.append(value);
  return s.index;
}

void Dictionary::Clear() {
  if (count_ > 0) slots_.assign(slots_.size(), Slot{});
  plain_.clear();
  starts_.clear();
  count_ = 0;
}

}  // namespace parquet
