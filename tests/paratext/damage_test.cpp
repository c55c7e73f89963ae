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
constexpr long kPeakKb = 256 * 1024;
constexpr std::size_t kBannerSize = sizeof "\nExtract Table File To ASCII Text File v1.3\n\n" - 1;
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

std::string LastLine(const std::string& console) {
  std::string s = console;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  std::size_t nl = s.find_last_of("\r\n");
  return nl == std::string::npos ? s : s.substr(nl + 1);
}

std::uint16_t Word(const std::string& bytes, std::size_t at) {
  if (bytes.size() < at + 2) return 0xFFFF;
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}

// The engine writes a header back when it records changes not yet saved
// (0x14, 0x2a) or no block at all (0x0c): the table gets its first block.
bool HeaderAsksForAWrite(const std::string& header) {
  return header.size() > 0x2a && (header[0x14] != 0 || header[0x2a] != 0 || Word(header, 0x0c) == 0);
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

void Judge(const Sound& sound, const std::vector<DamageCase>& cases, bool onlyValidLines) {
  static const std::set<std::string> endings = EndingLines();
  std::vector<DamageResult> results = RunDamaged(PARATEXT_PATH, {"CUST"}, "CUST.TXT", cases, kSeconds);
  std::set<std::string> valid(sound.lines.begin(), sound.lines.end());
  int exported = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const DamageResult& r = results[i];
    SCOPED_TRACE(cases[i].what);
    ASSERT_FALSE(r.timedOut);
    ASSERT_TRUE(r.status == 0 || r.status == 1) << r.console;
    ASSERT_EQ(r.errors, "");
    EXPECT_LT(r.peakKb, kPeakKb);
    if (r.status == 1) {
      EXPECT_TRUE(endings.count(LastLine(r.console)) == 1) << r.console;
    } else {
      ++exported;
      EXPECT_EQ(LastLine(r.console), "100% Completed") << r.console;
      std::vector<std::string> lines = ExportLines(r.output);
      EXPECT_LE(lines.size(), sound.lines.size());
      // Every record the count promised, none lost without a word.
      EXPECT_EQ(r.console.find("Processing " + std::to_string(lines.size()) + " Records\n"), kBannerSize)
          << r.console;
      if (onlyValidLines) {
        for (const std::string& line : lines) EXPECT_EQ(valid.count(line), 1u) << "invented line " << line;
      }
    }
    bool mayWrite = false;
    for (const auto& f : cases[i].files) mayWrite = mayWrite || HeaderAsksForAWrite(f.second);
    if (!mayWrite) {
      for (std::size_t f = 0; f < r.after.size(); ++f) {
        EXPECT_TRUE(r.after[f].second == cases[i].files[f].second) << r.after[f].first << " changed";
      }
    }
  }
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

// The header bytes but the field types: a damaged header may refuse or lose
// records, never show others.
void HeaderBytes(const Sound& s) {
  std::vector<DamageCase> cases = ByteDamage(s.files, 0, 0, kFieldTypes, kByteValues);
  for (DamageCase& c : ByteDamage(s.files, 0, kFieldTypes + 2 * kFields, s.layout.imageSize - kFieldTypes - 2 * kFields, kByteValues)) {
    cases.push_back(std::move(c));
  }
  Judge(s, cases, true);
}

// A field's type word changes how its sound bytes read, so these lines are
// not compared; the rest holds.
void FieldTypeBytes(const Sound& s) { Judge(s, ByteDamage(s.files, 0, kFieldTypes, 2 * kFields, kByteValues), false); }

TEST(ParatextDamage, KeyedTableHeaderBytes) {
  TestDir dir;
  Sound s = Keyed();
  HeaderBytes(s);
  FieldTypeBytes(s);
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
  FieldTypeBytes(s);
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
