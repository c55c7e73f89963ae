// mkbigdb FILE [RECORDS]: writes a large unkeyed .DB table for timing
// paratext: 4 KB blocks (as a table made with the largest maximum size
// has), 102 bytes a record of every field type, 1,000,000 records unless
// told otherwise. The header comes from the fixture writer; the blocks are
// written here one by one, so memory stays small.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <string>

#include "tests/support/pxwriter.h"

namespace {

// The block count is worked out first, because the header goes out before the blocks and must
// already state the totals. Record derives each row from its number alone, so the same count gives
// the same rows. main then fills one reused buffer per block, links it to its neighbours by number
// and appends it to the file.
constexpr std::uint8_t kBlockK = 4;
constexpr std::size_t kBlockSize = kBlockK * 1024u;

PxTableSpec BigTable() {
  PxTableSpec t;
  t.fields = {PxLongField("Id"),         PxAlphaField("Name", 30), PxAlphaField("City", 20),
              PxCurrencyField("Amount"), PxDateField("Born"),      PxShortField("Qty"),
              PxNumberField("Rate"),     PxAlphaField("Note", 26)};
  t.tableName = "BIG.DB";
  t.blockSizeK = kBlockK;
  return t;
}

// The values stand in the order of BigTable's fields, so the two must change together. The
// remainders keep values in range: a quantity below 30000 fits 16 bits, and a day from 1 to 28
// exists in every month.
PxRecord Record(std::uint32_t i) {
  static const char* const names[] = {"Acme Tools", "Baker & Sons", "The \"Corner\" Shop", "Delta, Inc."};
  PxRecord r;
  r.values = {PxLong(static_cast<std::int32_t>(i)),
              PxAlpha(names[i % 4]),
              PxAlpha(i % 3 == 0 ? "Springfield" : "North Haverbrook"),
              PxNumber(static_cast<double>(i % 100000) * 1.25 - 999.5),
              i % 17 == 0 ? PxBlank() : PxDate(PxDayNumber(1950 + static_cast<int>(i % 60), 1 + static_cast<int>(i % 12), 1 + static_cast<int>(i % 28))),
              PxShort(static_cast<std::int16_t>(i % 30000)),
              PxNumber(static_cast<double>(i) / 7.0),
              PxAlpha(i % 5 == 0 ? "paid in full, thank you" : "")};
  return r;
}

void PutLe16(std::string& s, std::size_t at, std::uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [RECORDS]\n", argv[0]);
    return 1;
  }
  std::uint32_t records = argc > 2 ? static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 1000000u;
  PxTableSpec t = BigTable();
  std::size_t recordSize = PxRecordBytes(t, Record(1)).size();
  std::uint32_t perBlock = static_cast<std::uint32_t>((kBlockSize - 6) / recordSize);
  // Rounds up so that a part-filled block counts: 40 records of 102 bytes fit in 4090, so 100
  // records take (100 + 39) / 40 = 3 blocks. An empty table still gets one.
  std::uint32_t blocks = records == 0 ? 1 : (records + perBlock - 1) / perBlock;
  if (blocks > 65535) {
    std::fprintf(stderr, "too many records for one table\n");
    return 1;
  }
  auto b = static_cast<std::uint16_t>(blocks);
  t.recordsPerBlock = std::vector<int>{0};
  // t holds no rows, so the totals come from the arithmetic above.
  t.fix.numRecords = static_cast<std::int32_t>(records);
  t.fix.usedBlocks = b;
  t.fix.fileBlocks = b;
  t.fix.writtenBlocks = b;
  t.fix.firstBlock = 1;
  t.fix.lastBlock = b;
  std::string header = BuildPxTable(t);
  // Drops anything after the header, since the real blocks follow it.
  header.resize(PxTableLayout(t).headerSize);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  std::string block(kBlockSize, '\0');
  std::uint32_t next = 1;
  for (std::uint16_t n = 1; n <= b; ++n) {
    // Without this, a shorter last block would keep rows of the block before.
    std::fill(block.begin(), block.end(), '\0');
    std::uint32_t count = std::min(perBlock, records - (next - 1));
    PutLe16(block, 0, n < b ? static_cast<std::uint16_t>(n + 1) : 0);
    PutLe16(block, 2, static_cast<std::uint16_t>(n - 1));
    // The last record's offset from the first: 20 records give 19 * 102 = 1938, and none gives
    // -102, stored as 16 bits.
    PutLe16(block, 4, static_cast<std::uint16_t>((static_cast<int>(count) - 1) * static_cast<int>(recordSize)));
    for (std::uint32_t k = 0; k < count; ++k, ++next) {
      std::string bytes = PxRecordBytes(t, Record(next));
      block.replace(6 + k * recordSize, recordSize, bytes);
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  return out ? 0 : 1;
}
