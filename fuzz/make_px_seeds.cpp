// Writes the seed inputs of fuzz_px_header and fuzz_px_blocks into two
// directories, built with the test fixture writer:
//   make_px_seeds <header-seed-dir> <blocks-seed-dir>
// The header seeds carry the .DB length, the .DB and the .PX bytes; the
// block seeds are the .DB bytes alone.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tests/support/dbfwriter.h"
#include "tests/support/pxsamples.h"
#include "tests/support/pxwriter.h"

namespace {

// One table to build and the file name its seed gets in both directories, so names must differ or
// a later seed replaces an earlier one. The index spec is read only when withIndex is true.
struct Seed {
  const char* name;
  PxTableSpec table;
  bool withIndex;
  PxIndexSpec index;
};

PxTableSpec Cust(std::uint16_t keyFields) { return PxCust(keyFields, "FZ.DB"); }

PxTableSpec Many(std::uint16_t keyFields) {
  PxTableSpec t;
  t.fields = {PxLongField("N"), PxAlphaField("Text", 20), PxNumberField("X")};
  t.keyFields = keyFields;
  for (int i = 0; i < 40; ++i) {
    t.records.push_back({{PxLong(i), PxAlpha("row " + std::to_string(i)), PxNumber(i * 1.5)}});
  }
  t.blockSizeK = 1;
  // The counts must add up to the records made above: 5 * 7 + 5 = 40. The six used blocks in
  // blockOrder and the free blocks 8 and 7 together name 1 to 8 once each.
  t.recordsPerBlock = std::vector<int>{7, 7, 7, 7, 7, 5};
  t.blockOrder = {3, 1, 6, 2, 5, 4};
  t.freeBlocks = {8, 7};
  t.tableName = "FZ.DB";
  return t;
}

std::vector<Seed> Seeds() {
  std::vector<Seed> s;
  s.push_back({"unkeyed", Cust(0), false, {}});
  s.push_back({"keyed", Cust(1), true, {}});
  PxTableSpec empty = Cust(0);
  empty.records.clear();
  // One block holding no records, unlike "noblocks" below, which clears the records but sets no
  // block list.
  empty.recordsPerBlock = std::vector<int>{0};
  s.push_back({"empty", empty, false, {}});
  PxTableSpec none = Cust(0);
  none.records.clear();
  s.push_back({"noblocks", none, false, {}});
  s.push_back({"many", Many(0), false, {}});
  PxIndexSpec deep;
  deep.entriesPerBlock = 2;
  s.push_back({"manykeyed", Many(1), true, deep});
  PxTableSpec big = Cust(0);
  big.blockSizeK = 4;
  s.push_back({"big", big, false, {}});
  PxTableSpec old = Cust(0);
  old.fix.fileVersion = 3;
  s.push_back({"version3", old, false, {}});
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_px_seeds <header-seed-dir> <blocks-seed-dir>\n");
    return 2;
  }
  for (const Seed& seed : Seeds()) {
    std::string db = BuildPxTable(seed.table);
    std::string px = seed.withIndex ? BuildPxIndex(seed.table, seed.index) : std::string();
    // Low byte first, as fuzz_px_header reads it back: 6144 bytes (0x1800) gives 00 18. Two bytes
    // reach only 65535, so a seed table must stay below 64 KB for the split to fall at the .PX
    // part.
    std::string header{static_cast<char>(db.size() & 0xff), static_cast<char>(db.size() >> 8)};
    try {
      WriteFile(std::string(argv[1]) + "/" + seed.name, header + db + px);
      WriteFile(std::string(argv[2]) + "/" + seed.name, db);
    } catch (const std::exception& e) {
      // The first failed write ends the run; seeds already written stay.
      std::fprintf(stderr, "cannot write seed %s: %s\n", seed.name, e.what());
      return 1;
    }
  }
  return 0;
}
