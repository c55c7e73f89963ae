/*
 * Builds a .NDX file bottom up: Writer packs the sorted keys into leaves, and BuildNdx then asks
 * it for one interior level after another until a level has a single block, the root. What passes
 * from level to level is a list of Nodes, a block number with the greatest key below it. The
 * header is put in front at the end, since it needs the root and the block count.
 */
#include "tests/support/ndxwriter.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr std::size_t kBlock = 512;

struct Node {
  std::uint32_t block;
  std::string lastKey;  // greatest key below this block
};

std::string PaddedKey(const std::string& key, std::size_t length) {
  std::string k = key.substr(0, length);
  k.resize(length, ' ');
  return k;
}

class Writer {
 public:
  Writer(std::size_t keyLength, std::size_t entryLength, std::uint32_t perBlock)
      : keyLength_(keyLength), entryLength_(entryLength), perBlock_(perBlock) {}

  std::uint32_t NewBlock() {
    blocks_.emplace_back(kBlock, '\0');
    // The number returned is one above the block's index in blocks_, because the header is not
    // kept there; that is why the other methods use block - 1.
    return static_cast<std::uint32_t>(blocks_.size());  // block 0 is the header
  }

  void PutEntry(std::uint32_t block, std::uint32_t k, std::uint32_t child, std::uint32_t record,
                const std::string* key) {
    std::string& b = blocks_[block - 1];
    std::size_t at = 4 + k * entryLength_;
    PatchLe(b, at, child, 4);
    if (key == nullptr) return;  // the pointer-only entry
    PatchLe(b, at + 4, record, 4);
    b.replace(at + 8, keyLength_, *key);
  }

  void SetCount(std::uint32_t block, std::uint32_t n) { PatchLe(blocks_[block - 1], 0, n, 4); }

  // At least one leaf, so that an index of no keys has an empty root.
  std::vector<Node> Leaves(const std::vector<NdxEntry>& entries) {
    std::vector<Node> out;
    std::size_t i = 0;
    do {
      std::uint32_t b = NewBlock();
      std::uint32_t n = 0;
      // Stays blank for an empty leaf and otherwise ends as the last key written. That is the
      // greatest key of the leaf only if the entries come sorted.
      std::string key(keyLength_, ' ');
      for (; n < perBlock_ && i < entries.size(); ++n, ++i) {
        key = PaddedKey(entries[i].key, keyLength_);
        PutEntry(b, n, 0, entries[i].record, &key);
      }
      SetCount(b, n);
      out.push_back({b, key});
    } while (i < entries.size());
    return out;
  }

  std::vector<Node> Interior(const std::vector<Node>& children) {
    std::vector<Node> out;
    // With three to a block, seven children make blocks of 3, 3 and 1; the last has a count of 0
    // and just the pointer.
    for (std::size_t i = 0; i < children.size(); i += perBlock_) {
      std::uint32_t b = NewBlock();
      std::size_t count = std::min<std::size_t>(perBlock_, children.size() - i);
      for (std::size_t c = 0; c + 1 < count; ++c) {
        PutEntry(b, static_cast<std::uint32_t>(c), children[i + c].block, 0, &children[i + c].lastKey);
      }
      PutEntry(b, static_cast<std::uint32_t>(count - 1), children[i + count - 1].block, 0, nullptr);
      SetCount(b, static_cast<std::uint32_t>(count - 1));
      out.push_back({b, children[i + count - 1].lastKey});
    }
    return out;
  }

  std::string Bytes() const {
    std::string out;
    for (const std::string& b : blocks_) out += b;
    return out;
  }

 private:
  std::size_t keyLength_;
  std::size_t entryLength_;
  std::uint32_t perBlock_;
  std::vector<std::string> blocks_;
};

}  // namespace

void PatchLe(std::string& bytes, std::size_t offset, std::uint32_t value, int width) {
  // Throws std::out_of_range when the bytes would lie past the end, so a patch cannot lengthen the
  // file.
  for (int i = 0; i < width; ++i) bytes.at(offset + i) = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::size_t NdxEntryOffset(std::uint32_t block, std::uint32_t k, int entryLength) {
  // Block 2, entry 3 with 20-byte entries lies at 1024 + 4 + 60 = 1088.
  return block * kBlock + 4 + k * static_cast<std::size_t>(entryLength);
}

NdxFile BuildNdx(const NdxSpec& desc) {
  std::size_t keyLength = static_cast<std::size_t>(desc.keyLength);
  std::size_t entryLength = desc.keyLengthActual ? static_cast<std::size_t>(*desc.keyLengthActual)
                                                 : (8 + keyLength + 3) / 4 * 4;
  std::uint32_t perBlock = desc.keysPerBlock.value_or(static_cast<std::uint32_t>((kBlock - 4) / entryLength));
  if (perBlock < 1 || 4 + perBlock * entryLength > kBlock || 8 + keyLength > entryLength) {
    throw std::invalid_argument("index layout does not fit a block");
  }
  // With one child per block a level would be as long as the one below it, and the loop further
  // down would not end.
  if (perBlock < 2 && desc.entries.size() > perBlock) throw std::invalid_argument("one key per block makes no tree");

  Writer w(keyLength, entryLength, perBlock);
  NdxFile file;
  std::vector<Node> level = w.Leaves(desc.entries);
  auto blocksOf = [](const std::vector<Node>& nodes) {
    std::vector<std::uint32_t> ids;
    for (const Node& n : nodes) ids.push_back(n.block);
    return ids;
  };
  file.levels.push_back(blocksOf(level));
  // Sixty keys at 25 to a block fill leaves 1 to 3, and one round adds the root as block 4. A
  // single leaf is the root itself.
  while (level.size() > 1) {
    level = w.Interior(level);
    file.levels.push_back(blocksOf(level));
  }
  file.root = level.front().block;

  std::string head(kBlock, '\0');
  std::string body = w.Bytes();
  PatchLe(head, 0, file.root, 4);
  PatchLe(head, 4, static_cast<std::uint32_t>(1 + body.size() / kBlock), 4);
  PatchLe(head, 12, static_cast<std::uint32_t>(keyLength), 2);
  PatchLe(head, 14, perBlock, 4);
  PatchLe(head, 18, static_cast<std::uint32_t>(entryLength), 2);
  // The cut at 487 bytes ends the text at offset 511, so the header keeps its size and a zero last
  // byte.
  head.replace(24, std::min<std::size_t>(desc.keyDescription.size(), 487), desc.keyDescription, 0, 487);
  file.bytes = head + body;
  return file;
}
