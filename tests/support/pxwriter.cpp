/*
 * Builds .DB tables and their primary indexes as byte strings from a PxTableSpec and a
 * PxIndexSpec. Geometry and BuildTree first settle sizes, block numbers and links and throw
 * std::invalid_argument on a layout that cannot be written; the Build functions then write the
 * header image, the blocks and their contents from those results. An index is derived from the
 * same table description, so its entries match the blocks of the built table. Deliberate damage
 * comes afterwards: header fixes on the finished image, then block fixes, patches and the cut in
 * Finish.
 */
#include "tests/support/pxwriter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>
#include <stdexcept>

#include "tests/support/dbfwriter.h"

namespace {

constexpr std::size_t kFixedPart = 88;
constexpr std::size_t kNameArea = 79;
// Holds next block, previous block and last entry's offset, two bytes each.
constexpr std::size_t kBlockHeader = 6;

// Writes at a position, growing the string with zeros if it is too short, so the same call fills a
// new header and overwrites one already filled.
void PutLe(std::string& out, std::size_t at, std::uint32_t v, int bytes) {
  if (out.size() < at + static_cast<std::size_t>(bytes)) out.resize(at + static_cast<std::size_t>(bytes), '\0');
  for (int i = 0; i < bytes; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutBytes(std::string& out, std::size_t at, const std::string& bytes) {
  if (out.size() < at + bytes.size()) out.resize(at + bytes.size(), '\0');
  out.replace(at, bytes.size(), bytes);
}

std::string Be(std::uint64_t v, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

// Entry numbers of an index: value + 0x8000 (mod 65536), high byte first.
std::string IndexWord(std::uint32_t v) { return Be((v + 0x8000u) & 0xFFFFu, 2); }

// Gives the block size in units of 1024 bytes, with room for three records, or for one when an
// unkeyed record is longer than 1350 bytes. The added 5 and 1 round up with the 6-byte block
// header included: 1018 bytes of records still fit one unit, 1019 take two. The inner cast keeps
// the product to 16 bits, so it wraps at 65536.
std::uint16_t BlockSizeRule(std::uint8_t fileType, std::uint16_t recordSize) {
  unsigned records = (fileType == 2 && recordSize > 1350) ? 1 : 3;
  return static_cast<std::uint16_t>((static_cast<std::uint16_t>(records * recordSize) + 5u) / 1024u + 1u);
}

std::uint16_t HeaderSizeFor(std::size_t imageSize) {
  // Goes to the next multiple even from an exact one: 203 gives 2048, and 2048 gives 4096.
  return static_cast<std::uint16_t>((imageSize / 2048 + 1) * 2048);
}

// Sums the widths of the first `count` fields, which gives the record size for all fields and the
// key size for the key fields, as the key is the front of the record.
std::uint16_t RecordSize(const std::vector<PxField>& fields, std::size_t count) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < count && i < fields.size(); ++i) sum += fields[i].width;
  return static_cast<std::uint16_t>(sum);
}

std::uint8_t TableType(const PxTableSpec& desc) { return desc.keyFields > 0 ? 0 : 2; }

// Here a non-zero value in the header fix only makes room in the header image, one byte per field;
// the records are written unchanged.
bool Enciphered(const PxHeaderFix& fix) { return fix.encryption.value_or(0) != 0; }

// The table's chain: block number and record count of each position.
struct Chain {
  std::vector<std::uint16_t> blocks;
  std::vector<int> counts;
  // The highest block number in use, not the number of blocks: blocks 1 and 5 make this 5, and 2
  // to 4 are left as zeros in the file.
  std::uint16_t fileBlocks = 0;
};

struct TableGeometry {
  std::uint16_t recordSize = 0;
  std::uint16_t blockSizeK = 0;
  std::size_t blockSize = 0;
  std::size_t imageSize = 0;
  std::uint16_t headerSize = 0;
  Chain chain;
};

// Fills each block before starting the next: seven records at three to a block give 3, 3, 1. No
// records give no blocks.
std::vector<int> DefaultCounts(std::size_t records, std::size_t capacity) {
  std::vector<int> counts;
  if (records == 0) return counts;
  if (capacity == 0) throw std::invalid_argument("pxwriter: a record does not fit in a block");
  for (std::size_t left = records; left > 0; left -= std::min(left, capacity)) {
    counts.push_back(static_cast<int>(std::min(left, capacity)));
  }
  return counts;
}

Chain LayOutChain(const PxTableSpec& desc, std::size_t capacity) {
  Chain c;
  // Counts from the description may contain 0, which makes a block in the chain without records.
  c.counts = desc.recordsPerBlock ? *desc.recordsPerBlock : DefaultCounts(desc.records.size(), capacity);
  std::size_t sum = 0;
  for (int n : c.counts) {
    if (n < 0 || static_cast<std::size_t>(n) > capacity) throw std::invalid_argument("pxwriter: block count out of range");
    sum += static_cast<std::size_t>(n);
  }
  if (sum != desc.records.size()) throw std::invalid_argument("pxwriter: recordsPerBlock does not add up");
  if (desc.blockOrder.empty()) {
    for (std::size_t i = 0; i < c.counts.size(); ++i) c.blocks.push_back(static_cast<std::uint16_t>(i + 1));
  } else {
    if (desc.blockOrder.size() != c.counts.size()) throw std::invalid_argument("pxwriter: blockOrder length");
    c.blocks = desc.blockOrder;
  }
  // Chain and free blocks go into one set, so a number used twice makes the set smaller than the
  // two lists together: chain 1, 2 with free block 2 gives 2 against 3.
  std::set<std::uint16_t> seen;
  for (std::uint16_t b : c.blocks) seen.insert(b);
  for (std::uint16_t b : desc.freeBlocks) seen.insert(b);
  if (seen.size() != c.blocks.size() + desc.freeBlocks.size() || seen.count(0) != 0) {
    throw std::invalid_argument("pxwriter: a block number is 0 or used twice");
  }
  c.fileBlocks = seen.empty() ? 0 : *seen.rbegin();
  return c;
}

// Works out all sizes before a byte is written. The table builder, the index builder and the
// layout functions start from this one result, so they agree on where each block lies.
TableGeometry Geometry(const PxTableSpec& desc) {
  TableGeometry g;
  g.recordSize = RecordSize(desc.fields, desc.fields.size());
  g.blockSizeK = desc.blockSizeK.value_or(static_cast<std::uint8_t>(BlockSizeRule(TableType(desc), g.recordSize)));
  g.blockSize = static_cast<std::size_t>(g.blockSizeK) * 1024;
  std::size_t nf = desc.fields.size();
  // The PxCust table has three fields: 88 + 6 + 16 + 79 = 189, and its names with their zero bytes
  // add 14, which makes 203.
  g.imageSize = kFixedPart + 2 * nf + 4 * (nf + 1) + kNameArea;
  for (const PxField& f : desc.fields) g.imageSize += f.name.size() + 1;
  if (Enciphered(desc.fix)) g.imageSize += nf;
  g.headerSize = HeaderSizeFor(g.imageSize);
  // Guards against a block size or record size of 0, which would wrap the subtraction or divide by
  // zero; the capacity is then 0, and LayOutChain refuses any record. A record of 11 bytes in a
  // 1024-byte block gives 1018 / 11 = 92.
  std::size_t capacity = (g.blockSize > kBlockHeader && g.recordSize > 0) ? (g.blockSize - kBlockHeader) / g.recordSize : 0;
  g.chain = LayOutChain(desc, capacity);
  return g;
}

// Overwrites just the header values the fix names. The blocks have been laid out from the computed
// values, so a fixed header can disagree with the body on purpose.
void ApplyFix(std::string& h, const PxHeaderFix& f) {
  auto put = [&h](std::size_t at, const auto& v, int bytes) {
    if (v) PutLe(h, at, static_cast<std::uint32_t>(*v), bytes);
  };
  put(0x00, f.recordSize, 2);
  put(0x02, f.headerSize, 2);
  put(0x04, f.fileType, 1);
  put(0x05, f.blockSizeK, 1);
  put(0x06, f.numRecords, 4);
  put(0x0a, f.usedBlocks, 2);
  put(0x0c, f.fileBlocks, 2);
  put(0x0e, f.firstBlock, 2);
  put(0x10, f.lastBlock, 2);
  put(0x14, f.dataChanged, 1);
  put(0x15, f.sxFieldNumber, 1);
  put(0x1e, f.rootBlock, 2);
  put(0x20, f.indexLevels, 1);
  put(0x21, f.numFields, 2);
  put(0x23, f.numKeyFields, 2);
  put(0x25, f.encryption, 4);
  put(0x29, f.sortOrder, 1);
  put(0x2a, f.headerChanged, 1);
  put(0x2c, f.tableVersion, 1);
  put(0x2f, f.sxTableVersion, 1);
  put(0x2d, f.changeCount, 1);
  put(0x38, f.writeProtected, 1);
  put(0x39, f.fileVersion, 1);
  // Has to come before the image size below, so that a size given explicitly still wins over this
  // zero.
  if (f.fileVersion && *f.fileVersion <= 3) PutLe(h, 0x51, 0, 2);
  put(0x3a, f.writtenBlocks, 2);
  put(0x3c, f.writeFailed, 1);
  put(0x49, f.updateSequence, 4);
  put(0x4d, f.freeBlock, 2);
  put(0x4f, f.noSecondaryIndex, 1);
  put(0x50, f.sqlReplica, 1);
  put(0x51, f.imageSize, 2);
}

std::string NameArea(const std::string& name) {
  // Leaves at least one zero byte at the end of the area, however long the name is.
  std::string area = name.substr(0, kNameArea - 1);
  area.resize(kNameArea, '\0');
  return area;
}

// The fixed part's counters as both file kinds share them.
struct Counters {
  std::uint16_t recordSize, headerSize;
  std::uint8_t fileType, blockSizeK;
  std::int32_t numRecords;
  std::uint16_t usedBlocks, fileBlocks, firstBlock, lastBlock, numFields, numKeyFields;
  std::size_t imageSize;
};

std::string FixedPart(const Counters& c) {
  std::string h(kFixedPart, '\0');
  PutLe(h, 0x00, c.recordSize, 2);
  PutLe(h, 0x02, c.headerSize, 2);
  PutLe(h, 0x04, c.fileType, 1);
  PutLe(h, 0x05, c.blockSizeK, 1);
  PutLe(h, 0x06, static_cast<std::uint32_t>(c.numRecords), 4);
  PutLe(h, 0x0a, c.usedBlocks, 2);
  PutLe(h, 0x0c, c.fileBlocks, 2);
  PutLe(h, 0x0e, c.firstBlock, 2);
  PutLe(h, 0x10, c.lastBlock, 2);
  PutLe(h, 0x21, c.numFields, 2);
  PutLe(h, 0x23, c.numKeyFields, 2);
  PutLe(h, 0x39, 4, 1);  // the layout version this writer produces
  PutLe(h, 0x3a, c.fileBlocks, 2);
  PutLe(h, 0x3e, 0x1f, 1);  // rights as a fully entitled writer left them
  PutLe(h, 0x3f, 0x0f, 1);
  PutLe(h, 0x51, static_cast<std::uint32_t>(c.imageSize), 2);
  return h;
}

void PutBlockHeader(std::string& file, std::size_t at, std::uint16_t next, std::uint16_t prev, std::int16_t lastOffset) {
  PutLe(file, at, next, 2);
  PutLe(file, at + 2, prev, 2);
  PutLe(file, at + 4, static_cast<std::uint16_t>(lastOffset), 2);
}

// Offset of the last entry from the first: three records of 11 bytes give 22, one gives 0. An
// empty block gives -11, stored as F5 FF, so a negative offset tells it from a block with one
// record.
std::int16_t LastOffset(int count, std::size_t entrySize) {
  return static_cast<std::int16_t>((count - 1) * static_cast<int>(entrySize));
}

// Applies the damage in a fixed order: a patch can override a block fix, and the cut comes last,
// so it also removes what a patch added past the old end.
void Finish(std::string& file, const PxLayout& layout, const std::vector<PxBlockFix>& fixes,
            const std::vector<PxPatch>& patches, const std::optional<std::size_t>& truncateAt) {
  for (const PxBlockFix& fix : fixes) {
    if (fix.block == 0) throw std::invalid_argument("pxwriter: block fix of block 0");
    std::size_t at = layout.BlockOffset(fix.block);
    if (fix.nextBlock) PutLe(file, at, *fix.nextBlock, 2);
    if (fix.prevBlock) PutLe(file, at + 2, *fix.prevBlock, 2);
    if (fix.lastOffset) PutLe(file, at + 4, static_cast<std::uint16_t>(*fix.lastOffset), 2);
  }
  for (const PxPatch& p : patches) PutBytes(file, p.offset, p.bytes);
  if (truncateAt && *truncateAt < file.size()) file.resize(*truncateAt);
}

// One index entry: the key, the block below, the records below.
struct Entry {
  std::string key;
  std::uint16_t child = 0;
  // Records in all data blocks below this entry, not entries in the child block.
  std::uint32_t count = 0;
};

struct IndexTree {
  std::size_t entrySize = 0;
  std::uint16_t blockSizeK = 0;
  std::vector<std::vector<Entry>> blocks;  // blocks[b - 1] holds block b's entries
  std::vector<std::pair<std::uint16_t, std::uint16_t>> links;  // next, prev of each block
  std::uint16_t rootBlock = 1;
  // Stays 0, with no blocks, when the table has no records.
  std::uint8_t levels = 0;
  std::size_t imageSize = 0;
  std::uint16_t headerSize = 0;
};

// Builds the index bottom up. The lowest level has one entry per data block with records; each
// further level has one entry per block of the level below, until one block holds everything. Five
// data blocks at two entries to a block give blocks 1 to 3, then 4 and 5, then root 6, and three
// levels.
IndexTree BuildTree(const PxTableSpec& table, const PxIndexSpec& index) {
  if (table.keyFields > table.fields.size()) throw std::invalid_argument("pxwriter: more key fields than fields");
  TableGeometry g = Geometry(table);
  std::uint16_t keySize = RecordSize(table.fields, table.keyFields);
  IndexTree t;
  // A key of 5 bytes takes 5 + 2 + 4 = 11 bytes, or 9 below file version 2, where the count has
  // one word.
  t.entrySize = keySize + 2u + (index.fileVersion < 2 ? 2u : 4u);
  t.blockSizeK = index.blockSizeK.value_or(static_cast<std::uint8_t>(BlockSizeRule(1, static_cast<std::uint16_t>(t.entrySize))));
  t.imageSize = kFixedPart + 2 * table.keyFields + 4 + kNameArea;
  t.headerSize = HeaderSizeFor(t.imageSize);

  std::vector<Entry> level;
  std::size_t next = 0;
  for (std::size_t i = 0; i < g.chain.blocks.size(); ++i) {
    int n = g.chain.counts[i];
    // A data block without records has no first key, so it gets no entry; `next` rightly stays
    // where it is.
    if (n == 0) continue;
    std::string first = PxRecordBytes(table, table.records[next]);
    level.push_back({first.substr(0, keySize), g.chain.blocks[i], static_cast<std::uint32_t>(n)});
    next += static_cast<std::size_t>(n);
  }
  std::size_t capacity = (static_cast<std::size_t>(t.blockSizeK) * 1024 - kBlockHeader) / t.entrySize;
  // A negative number is turned into 0 here, so the next line refuses it instead of seeing a huge
  // unsigned value.
  std::size_t per = index.entriesPerBlock ? static_cast<std::size_t>(std::max(*index.entriesPerBlock, 0)) : capacity;
  if (per == 0 || per > capacity) throw std::invalid_argument("pxwriter: entriesPerBlock out of range");

  while (!level.empty()) {
    std::vector<Entry> parents;
    std::size_t firstOfLevel = t.blocks.size();
    for (std::size_t at = 0; at < level.size(); at += per) {
      std::vector<Entry> block(level.begin() + static_cast<std::ptrdiff_t>(at),
                               level.begin() + static_cast<std::ptrdiff_t>(std::min(level.size(), at + per)));
      std::uint32_t below = 0;
      for (const Entry& e : block) below += e.count;
      t.blocks.push_back(block);
      // The block was just appended, so the new size is its number. Its first key stands for it
      // one level up, with the sum of its counts.
      parents.push_back({block.front().key, static_cast<std::uint16_t>(t.blocks.size()), below});
    }
    // Links the blocks of this level only. Here b counts from 0, so the block itself is b + 1, the
    // next b + 2 and the previous b; without firstOfLevel the first block would point back into
    // the level below.
    for (std::size_t b = firstOfLevel; b < t.blocks.size(); ++b) {
      std::uint16_t nextB = b + 1 < t.blocks.size() ? static_cast<std::uint16_t>(b + 2) : 0;
      std::uint16_t prevB = b > firstOfLevel ? static_cast<std::uint16_t>(b) : 0;
      t.links.emplace_back(nextB, prevB);
    }
    ++t.levels;
    // With one entry per block each level is as long as the last, so this would loop forever. A
    // single entry is fine, as its block is the root.
    if (parents.size() == level.size() && level.size() > 1) {
      throw std::invalid_argument("pxwriter: one entry per block never reaches a root");
    }
    if (parents.size() == 1) {
      t.rootBlock = parents.front().child;
      break;
    }
    level = parents;
  }
  return t;
}

std::string EntryBytes(const Entry& e, std::uint8_t fileVersion) {
  // The count goes out as its low 16 bits and then, from version 2 on, the high 16 bits: 70000
  // becomes the words 4464 and 1, each with 0x8000 added by IndexWord.
  std::string out = e.key + IndexWord(e.child) + IndexWord(e.count & 0xFFFFu);
  if (fileVersion >= 2) out += IndexWord(e.count >> 16);
  return out;
}

}  // namespace

PxField PxAlphaField(const std::string& name, std::uint8_t width) { return {1, width, name}; }
PxField PxDateField(const std::string& name) { return {2, 4, name}; }
PxField PxShortField(const std::string& name) { return {3, 2, name}; }
PxField PxLongField(const std::string& name) { return {4, 4, name}; }
PxField PxCurrencyField(const std::string& name) { return {5, 8, name}; }
PxField PxNumberField(const std::string& name) { return {6, 8, name}; }

PxValue PxBlank() { return {}; }
PxValue PxAlpha(const std::string& text) { return {text}; }
// Flipping the sign bit and writing the high byte first makes the bytes sort like the numbers: -1
// is 7F FF, 0 is 80 00 and 1 is 80 01. PxLong does the same with four bytes.
PxValue PxShort(std::int16_t v) { return {Be(static_cast<std::uint16_t>(v) ^ 0x8000u, 2)}; }
PxValue PxLong(std::int32_t v) { return {Be(static_cast<std::uint32_t>(v) ^ 0x80000000u, 4)}; }
PxValue PxDate(std::int32_t dayNumber) { return PxLong(dayNumber); }
PxValue PxRaw(const std::string& bytes) { return {bytes}; }

PxValue PxNumber(double v) {
  // 1.0 starts with 3F F0 and becomes BF F0; -1.0 starts with BF F0 and becomes 40 0F. Negative
  // zero is not below 0 and already has the sign bit, so it ends up the same as zero.
  std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  // Negative values are inverted whole so that larger magnitudes sort lower;
  // all others get the sign bit, which puts them above every negative value.
  bits = v < 0 ? ~bits : bits | (std::uint64_t{1} << 63);
  return {Be(bits, 8)};
}

std::int32_t PxDayNumber(int year, int month, int day) {
  // Shift the year to start in March so that the leap day ends it; then count
  // whole 400-year eras (146097 days each) and the days within the era.
  int y = month <= 2 ? year - 1 : year;
  // Rounds down for negative years too, where plain division would round towards zero, so that
  // yearOfEra stays within 0 to 399.
  int era = (y >= 0 ? y : y - 399) / 400;
  int yearOfEra = y - era * 400;
  // The fraction gives the days before a month counted from March: 0 for March, 31 for April, 306
  // for January. 1 January of year 1 thus has y = 0 and day 306, and 306 - 305 = 1.
  int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 1 March of year 0 is day -305 when 1 January of year 1 is day 1.
  return era * 146097 + dayOfEra - 305;
}

// Gives exactly one record's width, whatever the input: missing or blank values become zero bytes,
// and values or raw bytes that are too long are cut. BuildTree takes its keys from here too, so
// they equal the bytes stored in the table.
std::string PxRecordBytes(const PxTableSpec& desc, const PxRecord& record) {
  std::uint16_t size = RecordSize(desc.fields, desc.fields.size());
  if (record.raw) {
    std::string raw = record.raw->substr(0, size);
    raw.resize(size, '\0');
    return raw;
  }
  std::string out;
  for (std::size_t i = 0; i < desc.fields.size(); ++i) {
    std::string v = i < record.values.size() ? record.values[i].bytes : std::string();
    v.resize(desc.fields[i].width, '\0');
    out += v;
  }
  return out;
}

std::uint8_t PxIndexStamp(const PxTableSpec& desc) {
  // The remainder by 255 keeps the stamp within 0 to 254: 200 + 100 gives 45.
  return static_cast<std::uint8_t>((desc.changeCount + desc.sortSig) % 255);
}

// Repeats the geometry that BuildPxTable uses, so a test can work out block offsets for patches
// before the file is built.
PxLayout PxTableLayout(const PxTableSpec& desc) {
  TableGeometry g = Geometry(desc);
  return {static_cast<std::uint16_t>(g.imageSize), g.headerSize, g.blockSize, g.chain.fileBlocks};
}

PxLayout PxIndexLayout(const PxTableSpec& table, const PxIndexSpec& index) {
  IndexTree t = BuildTree(table, index);
  return {static_cast<std::uint16_t>(t.imageSize), t.headerSize, static_cast<std::size_t>(t.blockSizeK) * 1024,
          static_cast<std::uint16_t>(t.blocks.size())};
}

// Writes the header image first, then sizes the file and fills the chain and free blocks in place.
// Finish runs last because its fixes and patches must land on completed blocks.
std::string BuildPxTable(const PxTableSpec& desc) {
  TableGeometry g = Geometry(desc);
  const Chain& c = g.chain;
  std::uint16_t nf = static_cast<std::uint16_t>(desc.fields.size());
  Counters counters{g.recordSize, g.headerSize, TableType(desc), static_cast<std::uint8_t>(g.blockSizeK),
                    static_cast<std::int32_t>(desc.records.size()), static_cast<std::uint16_t>(c.blocks.size()),
                    c.fileBlocks, c.blocks.empty() ? std::uint16_t{0} : c.blocks.front(),
                    c.blocks.empty() ? std::uint16_t{0} : c.blocks.back(), nf, desc.keyFields, g.imageSize};
  std::string image = FixedPart(counters);
  PutLe(image, 0x29, desc.sortSig, 1);
  PutLe(image, 0x2d, desc.changeCount, 1);
  PutLe(image, 0x2e, desc.changeCount, 1);
  PutLe(image, 0x49, desc.updateSequence, 4);
  // Head of the list of free blocks, 0 when there are none; the blocks link on from here.
  PutLe(image, 0x4d, desc.freeBlocks.empty() ? 0 : desc.freeBlocks.front(), 2);
  for (const PxField& f : desc.fields) {
    image.push_back(static_cast<char>(f.type));
    image.push_back(static_cast<char>(f.width));
  }
  image.append(4 * (nf + 1u), '\0');  // name pointer slots: meaningless on disk
  image += NameArea(desc.tableName);
  for (const PxField& f : desc.fields) image += f.name + '\0';
  if (Enciphered(desc.fix)) image.append(nf, '\0');
  ApplyFix(image, desc.fix);

  PxLayout layout{static_cast<std::uint16_t>(g.imageSize), g.headerSize, g.blockSize, c.fileBlocks};
  std::string file = image;
  // The file gets its full size up front, since blocks are written in chain order, which need not
  // be file order. Blocks in neither list stay zero.
  file.resize(std::max<std::size_t>(file.size(), layout.headerSize + c.fileBlocks * g.blockSize), '\0');
  std::size_t next = 0;
  for (std::size_t i = 0; i < c.blocks.size(); ++i) {
    std::size_t at = layout.BlockOffset(c.blocks[i]);
    // Neighbours are taken from the chain: with the order 2, 1, block 2 has next 1 and previous 0,
    // and block 1 has next 0 and previous 2.
    PutBlockHeader(file, at, i + 1 < c.blocks.size() ? c.blocks[i + 1] : 0, i > 0 ? c.blocks[i - 1] : 0,
                   LastOffset(c.counts[i], g.recordSize));
    for (int r = 0; r < c.counts[i]; ++r) {
      PutBytes(file, at + kBlockHeader + static_cast<std::size_t>(r) * g.recordSize,
               PxRecordBytes(desc, desc.records[next++]));
    }
  }
  for (std::size_t i = 0; i < desc.freeBlocks.size(); ++i) {
    // Free blocks link forward only and carry the negative offset of an empty block.
    PutBlockHeader(file, layout.BlockOffset(desc.freeBlocks[i]),
                   i + 1 < desc.freeBlocks.size() ? desc.freeBlocks[i + 1] : 0, 0, LastOffset(0, g.recordSize));
  }
  Finish(file, layout, desc.blockFixes, desc.patches, desc.truncateAt);
  return file;
}

// Turns the tree of BuildTree into a file. Its blocks are numbered from 1 without gaps, lowest
// level first, so here the file order is the chain order.
std::string BuildPxIndex(const PxTableSpec& table, const PxIndexSpec& index) {
  IndexTree t = BuildTree(table, index);
  // A file type set by the table's header fix counts too, since the index type follows it: 3 or 5
  // give an index of type 4, any other type gives 1.
  std::uint8_t tableType = table.fix.fileType.value_or(TableType(table));
  std::uint16_t fileBlocks = static_cast<std::uint16_t>(t.blocks.size());
  // Counts the entries of all levels: five data blocks at two to a block give 5 + 3 + 2 = 10.
  std::size_t entries = 0;
  for (const auto& b : t.blocks) entries += b.size();
  Counters counters{static_cast<std::uint16_t>(t.entrySize), t.headerSize,
                    static_cast<std::uint8_t>(tableType == 3 || tableType == 5 ? 4 : 1),
                    static_cast<std::uint8_t>(t.blockSizeK), static_cast<std::int32_t>(entries), fileBlocks, fileBlocks,
                    static_cast<std::uint16_t>(fileBlocks > 0 ? 1 : 0), fileBlocks, table.keyFields, 0, t.imageSize};
  std::string image = FixedPart(counters);
  PutLe(image, 0x1e, t.rootBlock, 2);
  PutLe(image, 0x20, t.levels, 1);
  PutLe(image, 0x29, table.sortSig, 1);
  PutLe(image, 0x2c, PxIndexStamp(table), 1);
  PutLe(image, 0x39, index.fileVersion, 1);
  // Done before ApplyFix, so an image size in the index's own fix replaces this zero.
  if (index.fileVersion <= 3) PutLe(image, 0x51, 0, 2);
  // BuildTree has already refused a table with more key fields than fields, so the indexing stays
  // in range.
  for (std::size_t i = 0; i < table.keyFields; ++i) {
    image.push_back(static_cast<char>(table.fields[i].type));
    image.push_back(static_cast<char>(table.fields[i].width));
  }
  image.append(4, '\0');  // the single name pointer slot
  image += NameArea(index.indexName);
  ApplyFix(image, index.fix);

  PxLayout layout{static_cast<std::uint16_t>(t.imageSize), t.headerSize, static_cast<std::size_t>(t.blockSizeK) * 1024,
                  fileBlocks};
  std::string file = image;
  file.resize(std::max<std::size_t>(file.size(), layout.headerSize + fileBlocks * layout.blockSize), '\0');
  for (std::size_t b = 0; b < t.blocks.size(); ++b) {
    std::size_t at = layout.BlockOffset(static_cast<std::uint16_t>(b + 1));
    PutBlockHeader(file, at, t.links[b].first, t.links[b].second,
                   LastOffset(static_cast<int>(t.blocks[b].size()), t.entrySize));
    for (std::size_t e = 0; e < t.blocks[b].size(); ++e) {
      PutBytes(file, at + kBlockHeader + e * t.entrySize, EntryBytes(t.blocks[b][e], index.fileVersion));
    }
  }
  Finish(file, layout, index.blockFixes, index.patches, index.truncateAt);
  return file;
}

void WritePxTable(const std::string& path, const PxTableSpec& desc) { WriteFile(path, BuildPxTable(desc)); }

void WritePxIndex(const std::string& path, const PxTableSpec& table, const PxIndexSpec& index) {
  WriteFile(path, BuildPxIndex(table, index));
}

bool PxHeaderAsksForAWrite(const std::string& db) {
  // The highest offset read below is 0x2a, so a file needs at least 0x2b bytes to be judged.
  if (db.size() <= 0x2a) return false;
  // True when the block count in the header is 0, as in a table built without records or free
  // blocks.
  bool noBlock = db[0x0c] == 0 && db[0x0d] == 0;
  return db[0x14] != 0 || db[0x2a] != 0 || noBlock;
}
