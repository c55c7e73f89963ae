// paratext on damaged tables: small sound tables of each kind (keyed with
// its primary index, unkeyed over two blocks), every file cut to every
// shorter length and every header byte set to 0x00, 0xFF and a few
// boundary values, each run through the real program with a time bound.
// Each run either exports or prints one of the documented messages and
// exits 1; its memory stays small; a run that exits 0 writes only lines
// of the sound table's export; the table's files stay as they were unless
// the damaged header asks the engine to write it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/px.h"
#include "tests/support/damage.h"
#include "tests/support/pxsamples.h"
#include "tests/support/pxwriter.h"
#include "tests/support/testdir.h"

namespace {

constexpr int kSeconds = 20;
const std::vector<std::uint8_t> kByteValues = {0x00, 0xFF, 0x01, 0x7F, 0x80, 0xFE};

// Every message the program may end with: the engine's texts, and the
// output file's own two.
std::set<std::string> EndingLines() {
  std::set<std::string> lines;
#define PX_ADD_MESSAGE(name, value) lines.insert(std::string("Error: [") + PXERRMSG(name) + "]");
  PX_ERROR_CODES(PX_ADD_MESSAGE)
#undef PX_ADD_MESSAGE
  lines.insert("CUST.TXT Could Not Be Opened");
  lines.insert("CUST.TXT Could Not Be Written");
  return lines;
}

struct Sound {
  PxLayout layout;
  TableFiles files;
  std::vector<std::string> lines;  // the sound table's export
};

Sound Build(const PxTableSpec& table, bool keyed) {
  Sound s;
  s.layout = PxTableLayout(table);
  s.files.emplace_back("CUST.DB", BuildPxTable(table));
  if (keyed) s.files.emplace_back("CUST.PX", BuildPxIndex(table));
  std::vector<DamageResult> r = RunDamaged(PARATEXT_PATH, {"CUST"}, "CUST.TXT", {{"sound", s.files}}, kSeconds);
  EXPECT_EQ(r[0].status, 0) << r[0].console;
  s.lines = ExportLines(r[0].output);
  EXPECT_EQ(s.lines.size(), table.records.size());
  return s;
}

// The customer table's field type words follow the 88-byte fixed part.
constexpr std::size_t kFieldTypes = 88;
constexpr std::size_t kFields = 3;

Sound Keyed() { return Build(PxCust(1), true); }

// Five records over two blocks of one kilobyte.
Sound Unkeyed() {
  PxTableSpec t = PxCust(0);
  t.records.push_back({{PxAlpha("dee"), PxShort(4), PxDate(40)}});
  t.records.push_back({{PxAlpha("eve"), PxShort(5), PxDate(50)}});
  t.blockSizeK = 1;
  t.recordsPerBlock = std::vector<int>{3, 2};
  return Build(t, false);
}

void Judge(const Sound& sound, const std::vector<DamageCase>& cases, bool compareLines) {
  ExportRules rules;
  rules.soundLines = sound.lines;
  rules.endings = EndingLines();
  rules.doneLine = "100% Completed";
  rules.compareLines = compareLines;
  rules.mayChangeFiles = [](const TableFiles& files) {
    for (const auto& f : files) {
      if (PxHeaderAsksForAWrite(f.second)) return true;
    }
    return false;
  };
  int exported = JudgeDamage(cases, RunDamaged(PARATEXT_PATH, {"CUST"}, "CUST.TXT", cases, kSeconds), rules);
  std::printf("%zu damaged tables, %d exported\n", cases.size(), exported);
}

// The bounds themselves: a run past its time is stopped and said to be, a
// run's peak memory is its own.
TEST(ParatextDamage, BoundedRunsSeeHangsAndMemory) {
  TestDir dir;
  std::vector<DamageResult> r =
      RunDamaged("/bin/sh", {"-c", "sleep 5"}, "none", {{"hang", {}}}, 1);
  EXPECT_TRUE(r[0].timedOut);
  r = RunDamaged("/bin/sh", {"-c", "a=$(head -c 50000000 /dev/zero | tr '\\0' x); exit 1"}, "none", {{"big", {}}}, 20);
  EXPECT_FALSE(r[0].timedOut);
  EXPECT_EQ(r[0].status, 1);
  EXPECT_GT(r[0].peakKb, 50 * 1024);
  r = RunDamaged("/bin/sh", {"-c", "exit 0"}, "none", {{"small", {}}}, 20);
  EXPECT_LT(r[0].peakKb, 16 * 1024);
}

// A cut file holds fewer records than the sound one, never others.
TEST(ParatextDamage, KeyedTableCutShort) {
  TestDir dir;
  Sound s = Keyed();
  Judge(s, Truncations(s.files, 0), true);
}

TEST(ParatextDamage, KeyedTableWithItsIndexCutShort) {
  TestDir dir;
  Sound s = Keyed();
  Judge(s, Truncations(s.files, 1), true);
}

TEST(ParatextDamage, UnkeyedTableCutShort) {
  TestDir dir;
  Sound s = Unkeyed();
  Judge(s, Truncations(s.files, 0), true);
}

// Where the header says records lie and how their fields read: its header
// size (0x02) and the field type words. A damaged value there reads sound
// bytes as other records, which no check can tell from sound ones.
bool ChangesHowRecordsRead(std::size_t at) {
  return at == 2 || at == 3 || (at >= kFieldTypes && at < kFieldTypes + 2 * kFields);
}

// Every byte of the header image: damage elsewhere may refuse or lose
// records, never show others; damage where records are placed and read
// has its lines left uncompared, all the rest holds.
void HeaderBytes(const Sound& s) {
  std::vector<DamageCase> same, other;
  for (std::size_t at = 0; at < s.layout.imageSize; ++at) {
    for (DamageCase& c : ByteDamage(s.files, 0, at, 1, kByteValues)) {
      (ChangesHowRecordsRead(at) ? other : same).push_back(std::move(c));
    }
  }
  Judge(s, same, true);
  Judge(s, other, false);
}

TEST(ParatextDamage, KeyedTableHeaderBytes) {
  TestDir dir;
  Sound s = Keyed();
  HeaderBytes(s);
}

TEST(ParatextDamage, IndexHeaderBytes) {
  TestDir dir;
  Sound s = Keyed();
  Judge(s, ByteDamage(s.files, 1, 0, PxIndexLayout(PxCust(1)).imageSize, kByteValues), true);
}

TEST(ParatextDamage, UnkeyedTableHeaderBytes) {
  TestDir dir;
  Sound s = Unkeyed();
  HeaderBytes(s);
}

// The block headers of the unkeyed table: links and record counts.
TEST(ParatextDamage, UnkeyedBlockHeaderBytes) {
  TestDir dir;
  Sound s = Unkeyed();
  std::vector<DamageCase> cases;
  for (std::uint16_t block : {1, 2}) {
    for (DamageCase& c : ByteDamage(s.files, 0, s.layout.BlockOffset(block), 6, kByteValues)) cases.push_back(std::move(c));
  }
  Judge(s, cases, true);
}

}  // namespace
