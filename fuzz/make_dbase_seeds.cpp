// Writes seed inputs for fuzz_dbf, fuzz_ndx and fuzz_family, built with the
// test fixture writers:
//   make_dbase_seeds <dbf-seed-dir> <ndx-seed-dir> [<family-seed-dir> [<tablecat-memo-seed-dir>]]
// The index seeds are on the NAME keys of fuzz_ndx's own small table.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/dbfwriter.h"
#include "tests/support/famwriter.h"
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

std::string tablecatDir;  // where fuzz_tablecat's memo seeds go, when asked for

// fuzz_family's form: the table's length, the table, the memo file; and
// fuzz_tablecat's: the table, its mark, the memo file (none without one).
void FamilySeed(const std::string& path, const std::string& table, const std::string& memo) {
  std::string seed = Le32(static_cast<std::uint32_t>(table.size())) + table + memo;
  WriteFile(path, seed);
  if (tablecatDir.empty()) return;
  std::string leaf = path.substr(path.rfind('/'));
  WriteFile(tablecatDir + leaf, memo.empty() ? table : table + "\n--FZ MEMO--\n" + memo);
}

void FamilySeeds(const std::string& dir) {
  std::vector<std::string> texts = {"a memo\r\nof two lines", "", std::string(600, 'm')};
  // dBase III+ and dBase IV tables with their .DBT forms.
  MemoFile dbt3 = BuildDbt3(texts);
  MemoFile dbt4 = BuildDbt4(64, texts);
  for (std::uint8_t version : {0x83, 0x8B}) {
    const MemoFile& m = version == 0x83 ? dbt3 : dbt4;
    FamSpec s;
    s.version = version;
    s.fields = {{"NAME", 'C', 8}, {"AMT", 'F', 10, 2}, {"WHEN", 'D', 8}, {"OK", 'L', 1}, {"NOTE", 'M', 10}};
    for (std::size_t i = 0; i < m.blocks.size(); ++i) {
      s.records.push_back({{"row" + std::to_string(i), "  -12.50", "20240229", "T", MemoDigits(m.blocks[i])}});
    }
    FamilySeed(dir + "/dbase" + std::to_string(version) + ".seed", BuildFam(s), m.bytes);
  }
  // Visual FoxPro with every type of its own, _NullFlags and an .FPT.
  MemoFile fpt = BuildFpt(64, {{1, texts[0]}, {0, "\x89PNG"}, {1, texts[2]}});
  FamSpec v;
  v.version = 0x30;
  v.tableFlags = 0x02;
  v.fields = {{"ID", 'I', 4, 0, 0x0C}, {"NAME", 'V', 6, 0, 0x02}, {"RAW", 'Q', 4}, {"PRICE", 'Y', 8},
              {"AT", 'T', 8},         {"RATE", 'B', 8},           {"NOTE", 'M', 4}, {"PIC", 'G', 4},
              {"_NullFlags", '0', 1, 0, 0x05}};
  for (std::uint32_t i = 0; i < 3; ++i) {
    v.records.push_back({{Le32(i + 1), std::string("ab\0\0\0\x02", 6), "xyz", Le64(123456789),
                          JulianTime(2460370 + i, 43200000), LeDouble(2.5), Le32(fpt.blocks[i]), Le32(fpt.blocks[1]),
                          std::string(1, static_cast<char>(i == 1 ? 0x02 : 0x05))}});
  }
  FamilySeed(dir + "/vfp.seed", BuildFam(v), fpt.bytes);
  // FoxPro 2 without its memo file, and Clipper's wide C.
  FamSpec fox;
  fox.version = 0xF5;
  fox.fields = {{"NOTE", 'M', 10}, {"LONG", 'C', 300}};
  fox.records = {{{MemoDigits(8), "wide"}}};
  FamilySeed(dir + "/foxpro.seed", BuildFam(fox), "");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DBF-SEED-DIR NDX-SEED-DIR\n", argv[0]);
    return 1;
  }
  DbfSeeds(argv[1]);
  NdxSeeds(argv[2]);
  if (argc > 4) tablecatDir = argv[4];
  if (argc > 3) FamilySeeds(argv[3]);
  return 0;
}
