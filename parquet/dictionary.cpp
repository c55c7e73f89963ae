// Dictionary lookup by open addressing, linear probing.
#include "parquet/dictionary.h"

#include <cstring>

#include "parquet/encoding.h"

namespace parquet {

namespace {

// FNV-1a: the same on every host, so that nothing of the file depends on
// the machine (the table's order never reaches the file anyway).
std::uint64_t Hash(std::string_view v) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (char c : v) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3u;
  }
  return h;
}

}  // namespace

std::size_t Dictionary::Find(std::string_view value, std::uint64_t hash) const {
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (!s.used) return i;
    if (hashes_[i] == hash && s.length == value.size() &&
        std::memcmp(plain_.data() + s.offset, value.data(), value.size()) == 0) {
      return i;
    }
  }
}

void Dictionary::Grow() {
  std::vector<Slot> old = std::move(slots_);
  std::vector<std::uint64_t> oldHashes = std::move(hashes_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
  hashes_.assign(slots_.size(), 0);
  std::size_t mask = slots_.size() - 1;
  for (std::size_t j = 0; j < old.size(); ++j) {
    if (!old[j].used) continue;
    std::size_t i = oldHashes[j] & mask;
    while (slots_[i].used) i = (i + 1) & mask;
    slots_[i] = old[j];
    hashes_[i] = oldHashes[j];
  }
}

std::uint32_t Dictionary::Index(std::string_view value) {
  if (2 * (count_ + 1) > slots_.size()) Grow();
  std::uint64_t hash = Hash(value);
  std::size_t i = Find(value, hash);
  Slot& s = slots_[i];
  if (s.used) return s.index;
  starts_.push_back(static_cast<std::uint32_t>(plain_.size()));
  if (lengthPrefixed_) PutLittle32(plain_, static_cast<std::uint32_t>(value.size()));
  s.used = true;
  s.offset = static_cast<std::uint32_t>(plain_.size());
  s.length = static_cast<std::uint32_t>(value.size());
  s.index = static_cast<std::uint32_t>(count_++);
  hashes_[i] = hash;
  plain_.append(value);
  return s.index;
}

void Dictionary::Clear() {
  if (count_ > 0) {
    slots_.assign(slots_.size(), Slot{});
    hashes_.assign(hashes_.size(), 0);
  }
  plain_.clear();
  starts_.clear();
  count_ = 0;
}

}  // namespace parquet
