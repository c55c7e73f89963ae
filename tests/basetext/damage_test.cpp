// basetext on damaged tables: a small sound .DBF cut to every shorter
// length and every header byte (the fixed part, the field descriptors and
// the terminator) set to 0x00, 0xFF and a few boundary values, each run
// through the real program with a time bound. Each run either exports or
// prints one of the documented messages and exits 1; a run that exits 0
// writes every counted record and only lines of the sound export; the
// table's file is never changed.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "dblib/dblib.h"
#include "tests/support/damage.h"
#include "tests/support/dbfwriter.h"
#include "tests/support/testdir.h"

namespace {

constexpr int kSeconds = 20;
const std::vector<std::uint8_t> kByteValues = {0x00, 0xFF, 0x01, 0x7F, 0x80, 0xFE, 0x0D, 0x20};

DbfSpec Customers() {
  DbfSpec s;
  s.fields = {{"NAME", 'C', 12, 0}, {"AMOUNT", 'N', 8, 2}, {"SINCE", 'D', 8, 0}, {"OK", 'L', 1, 0}};
  s.records = {
      {{"Smith", "1520.75", "19920315", "T"}},
      {{"AB\"C", "-12.5", "", "F"}, true},
      {{"cy", "**", "00000000", "?"}},
  };
  return s;
}

constexpr std::size_t kHeaderBytes = 32 + 4 * 32 + 1;
constexpr std::size_t kFieldSize = 16;  // a descriptor's width byte

// A field descriptor's type, width and decimals change how sound bytes
// read, and so do the header's own header size and record length; a 0x0D
// in place of a descriptor's first byte ends the field list there.
bool ChangesHowRecordsRead(std::size_t at) {
  if (at >= 8 && at < 12) return true;
  if (at < 32 || at >= 32 + 4 * 32) return false;
  std::size_t inField = (at - 32) % 32;
  return inField == 0 || inField == 11 || inField == kFieldSize || inField == kFieldSize + 1;
}

struct Sound {
  TableFiles files;
  ExportRules rules;
};

Sound Build() {
  Sound s;
  s.files.emplace_back("CUST.DBF", BuildDbf(Customers()));
  std::vector<DamageResult> r =
      RunDamaged(BASETEXT_PATH, {"CUST", "-S"}, "CUST.TXT", {{"sound", s.files}}, kSeconds);
  EXPECT_EQ(r[0].status, 0) << r[0].console;
  s.rules.soundLines = ExportLines(r[0].output);
  EXPECT_EQ(s.rules.soundLines.size(), 3u);
  for (const char* text : DBerror_Text) s.rules.endings.insert(std::string("Error: [") + text + "]");
  s.rules.endings.insert("CUST.TXT Could Not Be Opened");
  s.rules.endings.insert("CUST.TXT Could Not Be Written");
  return s;
}

void Judge(const std::vector<DamageCase>& cases, const ExportRules& rules) {
  int exported = JudgeDamage(cases, RunDamaged(BASETEXT_PATH, {"CUST", "-S"}, "CUST.TXT", cases, kSeconds), rules);
  std::printf("%zu damaged tables, %d exported\n", cases.size(), exported);
}

TEST(BasetextDamage, TableCutShort) {
  TestDir dir;
  Sound s = Build();
  Judge(Truncations(s.files, 0), s.rules);
}

TEST(BasetextDamage, HeaderBytes) {
  TestDir dir;
  Sound s = Build();
  std::vector<DamageCase> same, other;
  for (std::size_t at = 0; at < kHeaderBytes; ++at) {
    for (DamageCase& c : ByteDamage(s.files, 0, at, 1, kByteValues)) {
      (ChangesHowRecordsRead(at) ? other : same).push_back(std::move(c));
    }
  }
  Judge(same, s.rules);
  ExportRules loose = s.rules;
  loose.compareLines = false;
  Judge(other, loose);
}

}  // namespace
