// Writes seed inputs for fuzz_dbf and fuzz_ndx, built with the test fixture
// writers:  make_dbase_seeds <dbf-seed-dir> <ndx-seed-dir>
// The index seeds are on the NAME keys of fuzz_ndx's own small table.
#include <cstdio>
#include <string>

#include "tests/support/dbfwriter.h"
#include "tests/support/ndxwriter.h"

namespace {

void DbfSeeds(const std::string& dir) {
  DbfSpec mixed;
  mixed.fields = {{"NAME", 'C', 12, 0}, {"AMT", 'N', 10, 2}, {"WHEN", 'D', 8, 0}, {"OK", 'L', 1, 0}};
  mixed.records = {{{"Smith \"Jr\"", "  -12.50", "19920315", "T"}},
                   {{"", "*****", "", "F"}, true},
                   {{"x", "1e5", "00000000", "?"}}};
  WriteFile(dir + "/mixed.dbf", BuildDbf(mixed));
  DbfSpec none;
  none.records = {{{}}, {{}}};
  WriteFile(dir + "/nofields.dbf", BuildDbf(none) + std::string(31, ' '));
}

void NdxSeeds(const std::string& dir) {
  for (std::uint32_t perBlock : {3u, 5u, 20u}) {
    NdxSpec index;
    index.keyLength = 10;
    index.keysPerBlock = perBlock;
    for (int r = 0; r < 40; ++r) index.entries.push_back({"KEY" + std::to_string(1000 + r), static_cast<std::uint32_t>(r + 1)});
    WriteFile(dir + "/keys" + std::to_string(perBlock) + ".ndx", BuildNdx(index).bytes);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DBF-SEED-DIR NDX-SEED-DIR\n", argv[0]);
    return 1;
  }
  DbfSeeds(argv[1]);
  NdxSeeds(argv[2]);
  return 0;
}
