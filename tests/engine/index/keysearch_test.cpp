// The block search, the descents, the keyed search and the searches built
// on them: the first of equal keys across blocks, keys below and above
// every key, the closest record, the search state, the field search and
// its refusals.
#include <cstring>
#include <string>
#include <vector>

#include "engine/catalogue/charorder.h"
#include "engine/index/blocksearch.h"
#include "engine/index/keysearch.h"
#include "engine/index/retrieve.h"
#include "engine/records/cursor.h"
#include "tests/engine/index/indextest.h"

namespace {

// Each case writes a small table whose record n has the ID 10n, apart from the one with a
// two-field key, opens it as the current table and runs one search on CURRRCB. The number and ID
// the cursor ends on then show both where a search landed and whether its count of records was
// right. Searches run inside Run, which zeroes PX_ERROR_CODE before the work and catches what the
// engine raises, so an error code has to be checked before the next Run, including the one inside
// Place. GoTo sets the starting record through the public call and makes the table current again
// for the internal calls that follow.
class KeySearchTest : public IndexTest {
 protected:
  // 60 records in 15 blocks of 4, three entries per index block: three
  // levels.
  TABLEHANDLE OpenTree() {
    PxIndexSpec index;
    index.entriesPerBlock = 3;
    Write(Numbered(60, std::vector<int>(15, 4)), index);
    return OpenCurrent();
  }
  // The record number and ID the current cursor stands on (0 at the end).
  std::pair<RECORDNUMBER, std::int32_t> Place() {
    std::int32_t id = 0;
    // Run clears PX_ERROR_CODE, so a test that wants the code of its search reads it before it
    // calls Place.
    EXPECT_EQ(Run([&] {
                const std::uint8_t* r = CURRTPTR(CURRRCB);
                id = r != nullptr ? KeyOf(r) : 0;
              }),
              0);
    return {CURRRCB->recNum, id};
  }
  void GoTo(TABLEHANDLE th, RECORDNUMBER n) {
    // An ASSERT here leaves only GoTo, not the test that called it; the caller would go on from
    // wherever the cursor was.
    ASSERT_EQ(PXRECGOTO(th, n), 0);
    MakeCurrent(th);
  }
};

// Between two keys the smaller record wins: 25 gives the record with ID 20, at position 1. Only a
// key below the first record gives null. Every position from 0 to 7 is expected once as an exact
// match and once from a key just above it.
TEST_F(KeySearchTest, BlockSearchGivesFirstEqualOrLastSmaller) {
  Write(Numbered(8));
  OpenCurrent();
  RCB* cursor = CURRRCB;
  // The result as a position in the block (0 for the first), -1 for null.
  static const struct {
    std::int32_t key;
    int at;
  } cases[] = {{5, -1}, {10, 0}, {15, 0}, {20, 1}, {25, 1}, {30, 2}, {35, 2}, {40, 3}, {45, 3},
               {50, 4}, {55, 4}, {60, 5}, {65, 5}, {70, 6}, {75, 6}, {80, 7}, {99, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    std::vector<std::uint8_t> key = Key(c.key);
    const std::uint8_t* found = MFINDFIRST(cursor, key.data());
    // Records lie one after another from firstRec, so the distance in bytes over the record size
    // is the position. With 14-byte records, ID 20 lies 14 bytes in and gives 1. Null is sorted
    // out first, as it has no distance.
    int at = found == nullptr ? -1 : static_cast<int>((found - cursor->firstRec) / cursor->recordSize);
    EXPECT_EQ(at, c.at);
  }
}

// The keys sit on the edges of blocks. 130 is the first record of block 4: three blocks of 4 come
// before it, so its number is 12 + 1 = 13. 480 ends block 12, the last one its index block names,
// and 490 starts block 13 under the next index block.
TEST_F(KeySearchTest, DescentsCountTheirWayToTheRecord) {
  OpenTree();
  RCB* cursor = CURRRCB;
  static const struct {
    std::int32_t key;
    RECORDNUMBER recNum;  // 0: null
    std::uint16_t block;  // FINDFBLK
    bool exact;           // RETRIEVE finds it
  } cases[] = {{5, 0, 0, false},      {10, 1, 1, true},     {15, 1, 1, false},   {130, 13, 4, true},
               {135, 13, 4, false},   {170, 17, 5, true},   {480, 48, 12, true}, {490, 49, 13, true},
               {600, 60, 15, true},   {999, 60, 15, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    std::vector<std::uint8_t> key = Key(c.key);
    const std::uint8_t* found = nullptr;
    // The search takes the last record not above the key, so 135 lands on record 13 and 999 on
    // record 60; only 5, below every key, gives null.
    ASSERT_EQ(Run([&] { found = RETRIEVEFIRST0(cursor, key.data(), 4); }), 0);
    if (c.recNum == 0) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(cursor->recNum, c.recNum);
      EXPECT_EQ(KeyOf(found), 10 * c.recNum);
      // The pointer returned and the cursor's place must be the same record, or later calls on the
      // cursor would work on another one.
      EXPECT_EQ(cursor->currRec, found);
    }
    std::uint16_t block = 0;
    ASSERT_EQ(Run([&] { block = FINDFBLK(cursor, key.data()); }), 0);
    EXPECT_EQ(block, c.block);
    // RETRIEVE wants an equal key: 135 gives null here although the search above found record 13
    // for it.
    ASSERT_EQ(Run([&] { found = RETRIEVE(cursor, key.data()); }), 0);
    EXPECT_EQ(found != nullptr, c.exact);
  }
}

// BBB is the hard case. Blocks 2 and 3 both start with a BBB record, yet the first one is the last
// record of block 1, so a descent that stopped at an equal index entry would miss it. V counts the
// records from 1 and so equals the record number.
TEST_F(KeySearchTest, RetrieveFirstLandsOnTheFirstOfEqualKeys) {
  // Key (GROUP, SEQ); four records a block: AAA1 AAA2 AAA3 BBB1 | BBB2 ..
  // BBB5 | BBB6 CCC1 CCC2 CCC3. Searched over GROUP alone.
  PxTableSpec t;
  t.fields = {PxAlphaField("GROUP", 4), PxShortField("SEQ"), PxLongField("V")};
  t.keyFields = 2;
  int v = 0;
  for (auto [group, n] : {std::pair{"AAA", 3}, std::pair{"BBB", 6}, std::pair{"CCC", 3}})
    for (int i = 1; i <= n; ++i) t.records.push_back({{PxAlpha(group), PxShort(static_cast<std::int16_t>(i)), PxLong(++v)}});
  t.recordsPerBlock = std::vector<int>{4, 4, 4};
  Write(t);
  OpenCurrent();
  RCB* cursor = CURRRCB;
  static const struct {
    const char* group;
    std::int32_t result;   // V of the record returned, 0 for null
    RECORDNUMBER recNum;   // where the cursor then stands
  } cases[] = {{"BBB", 4, 4}, {"AAA", 1, 1}, {"CCC", 10, 10}, {"BBA", 3, 4}, {"ZZZ", 12, 13}, {"A", 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    // The buffer has room for the whole key, 4 bytes of GROUP and 2 of SEQ; the zeros pad a
    // shorter group to its field width, and the length 4 in the call keeps SEQ out of the
    // comparison.
    std::uint8_t key[6] = {};
    std::memcpy(key, c.group, std::strlen(c.group));
    const std::uint8_t* found = nullptr;
    ASSERT_EQ(Run([&] { found = RETRIEVEFIRST(cursor, key, 4); }), 0);
    // V follows the 6 key bytes. Without an equal group the record returned and the cursor differ:
    // BBA returns record 3, the last smaller one, while the cursor stands on 4; ZZZ returns 12 and
    // leaves the cursor at 13, one past the last record.
    std::int32_t result = found == nullptr ? 0 : LODECODE(std::span<const std::uint8_t, 4>(found + 6, 4));
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(cursor->recNum, c.recNum);
  }
}

TEST_F(KeySearchTest, StartCodeTwoOnAGreaterRecordReadsNoIndex) {
  TABLEHANDLE th = OpenTree();
  ASSERT_EQ(PXRECFIRST(th), 0);
  // Four steps from record 1 lead to record 5 with ID 50, already greater than the key 30 searched
  // below.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(PXRECNEXT(th), 0);
  MakeCurrent(th);
  RD* px = CURRRD->indexRd;
  // The index reads made so far are dropped, so that the counts below belong to the searches
  // alone.
  BlockReads().clear();
  std::vector<std::uint8_t> key = Key(30);
  std::int16_t found = -1;
  // A negative start value makes sure that the positive result checked below was set by this
  // search.
  XCOMPRESULT = -1;
  ASSERT_EQ(Run([&] { found = XFIND(CURRRCB, key.data(), 4, 2); }), 0);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(Reads(px), 0);
  EXPECT_EQ(CURRRCB->recNum, 6);  // one past the record that stopped it
  EXPECT_GT(XCOMPRESULT, 0);
  // From the first record the same key is found through the index.
  ASSERT_EQ(Run([&] { found = XFIND(CURRRCB, key.data(), 4, 1); }), 0);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(XCOMPRESULT, 0);
  // One block is read for each level on the way down. The count needs no second reset, since the
  // first search left it at 0.
  EXPECT_EQ(Reads(px), indexLevels(px));
}

// From record 20, FINDKEY returns there when the key is missing, while FINDKEYN stays on the
// closest record: 375 gives record 38, the next greater one, 999 the last record and 5 the first.
TEST_F(KeySearchTest, KeySearchesEndOnTheRecordTheClosestOneOrWhereTheyStarted) {
  TABLEHANDLE th = OpenTree();
  static const struct {
    const char* what;
    std::int32_t key;
    std::int16_t saveFlag;  // 1 FINDKEY, 0 FINDKEYN
    std::int16_t found;
    RECORDNUMBER recNum;
  } cases[] = {{"greater than every key", 999, 1, 0, 20}, {"greater than every key", 999, 0, 0, 60},
               {"smaller than every key", 5, 1, 0, 20},   {"smaller than every key", 5, 0, 0, 1},
               {"present", 370, 1, 1, 37},                {"present", 370, 0, 1, 37},
               {"between two keys", 375, 1, 0, 20},       {"between two keys", 375, 0, 0, 38},
               {"the current record", 200, 1, 1, 20},     {"the first record", 10, 0, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.saveFlag != 0 ? ", FINDKEY" : ", FINDKEYN"));
    GoTo(th, 20);
    std::vector<std::uint8_t> key = Key(c.key);
    std::int16_t found = -1;
    ASSERT_EQ(Run([&] { found = c.saveFlag != 0 ? FINDKEY(CURRRCB, key.data()) : FINDKEYN(CURRRCB, key.data()); }), 0);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(Place(), std::make_pair(c.recNum, 10 * c.recNum));
  }
}

// PXREACHEDEOF tells a key above every record from one that is merely missing: 999 sets it even
// when the cursor is put back, 375 and 5 do not. The saved key follows the cursor to 380 for 375,
// but stays 200 for 999 although the cursor then stands on record 60.
TEST_F(KeySearchTest, LocateValueSetsTheSearchState) {
  TABLEHANDLE th = OpenTree();
  static const struct {
    std::int32_t key;
    std::int16_t saveFlag;
    std::int16_t found;
    std::int16_t reachedEof;
    RECORDNUMBER recNum;
    std::int32_t savedKey;  // the key the cursor saved afterwards
  } cases[] = {{999, 0, 0, 1, 60, 200}, {999, 1, 0, 1, 20, 200}, {375, 0, 0, 0, 38, 380},
               {375, 1, 0, 0, 20, 200}, {370, 1, 1, 0, 37, 370}, {5, 0, 0, 0, 1, 10},
               {200, 1, 1, 0, 20, 200}};  // the current record: found without the index
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + (c.saveFlag != 0 ? " put back" : " closest"));
    GoTo(th, 20);
    std::vector<std::uint8_t> key = Key(c.key);
    std::int16_t found = -1;
    ASSERT_EQ(Run([&] { found = LOCATEVALUE(key.data(), 4, 1, c.saveFlag); }), 0);
    EXPECT_EQ(PX_ERROR_CODE, 0);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(PXFOUND, c.found);
    EXPECT_EQ(PXREACHEDEOF, c.reachedEof);
    EXPECT_EQ(Place(), std::make_pair(c.recNum, 10 * c.recNum));
    EXPECT_EQ(KeyOf(CURRRCB->savedKey), c.savedKey);
  }
}

// A record has 14 bytes, 4 of ID and 10 of NAME, so 15 is the first length too long.
TEST_F(KeySearchTest, LocateValueRefusesLengthsOutsideTheRecord) {
  TABLEHANDLE th = OpenTree();
  for (std::int16_t length : {0, -1, 15, 300}) {
    SCOPED_TRACE(length);
    GoTo(th, 20);
    // The buffer is longer than the greatest length tried, so the value itself never runs short.
    std::vector<std::uint8_t> value(400, 0x80);
    std::int16_t found = -1;
    // The refusal comes back as a result of 0 and an error code, not as an exception, so Run still
    // gives 0.
    ASSERT_EQ(Run([&] { found = LOCATEVALUE(value.data(), length, 1, 0); }), 0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(PX_ERROR_CODE, PXERR_INVALIDARG);
    EXPECT_EQ(CURRRCB->recNum, 20);
  }
}

// Start code 2 searches onward from record 20: N21 is found, but N7 lies before it and is missed.
// The closest record is asked for with saveFlag 0, which works for the key field from the first
// record and is refused with start code 2.
TEST_F(KeySearchTest, FieldSearch) {
  TABLEHANDLE th = OpenTree();
  static const struct {
    const char* what;
    FIELDHANDLE field;
    std::string value;  // bytes of the field's width, padded with zeros
    std::int16_t startCode;
    std::int16_t saveFlag;
    std::int16_t found;
    PXCODE code;
    RECORDNUMBER recNum;
  } cases[] = {
      {"a name", 2, "N37", 1, 1, 1, 0, 37},
      {"a name that is not there", 2, "ZZZ", 1, 1, 0, 0, 20},
      {"a name after the current record", 2, "N21", 2, 1, 1, 0, 21},
      {"a name before the current record", 2, "N7", 2, 1, 0, 0, 20},
      {"the key field", 1, std::string("\x80\x00\x01\x72", 4), 1, 1, 1, 0, 37},
      {"the key field, closest", 1, std::string("\x80\x00\x01\x77", 4), 1, 0, 0, 0, 38},
      {"closest, not from the first record", 2, "N3", 2, 0, 0, PXERR_INVALIDARG, 20},
      {"no such field", 3, "", 1, 1, 0, PXERR_INVALIDFIELDHANDLE, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GoTo(th, 20);
    std::string value = c.value;
    // Ten bytes are the width of NAME, the wider of the two fields.
    value.resize(10, '\0');
    std::int16_t found = -1;
    ASSERT_EQ(Run([&] { found = FINDFIELD(value.data(), c.startCode, c.field, c.saveFlag); }), 0);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(PX_ERROR_CODE, c.code);
    EXPECT_EQ(CURRRCB->recNum, c.recNum);
  }
}

TEST_F(KeySearchTest, AnErrorInAFieldSearchPutsTheCursorBackFirst) {
  // Block 10 cannot be right: the scan past it raises 6.
  PxTableSpec t = Numbered(60, std::vector<int>(15, 4));
  // Block 10 holds records 37 to 40. Opening the table and going to record 3 succeed, so the
  // damage is met only by the scan for ZZZ.
  t.blockFixes = {{10, std::nullopt, std::nullopt, std::int16_t{2000}}};
  PxIndexSpec index;
  index.entriesPerBlock = 3;
  Write(t, index);
  TABLEHANDLE th = OpenCurrent();
  GoTo(th, 3);
  std::string value = "ZZZ";
  value.resize(10, '\0');
  ASSERT_EQ(Run([&] { FINDFIELD(value.data(), 1, 2, 1); }), 0);
  EXPECT_EQ(PX_ERROR_CODE, PXERR_TABLECORRUPTED);
  EXPECT_EQ(Place(), std::make_pair(RECORDNUMBER{3}, std::int32_t{30}));
}

// Without a key order there is no closest record: 175 goes back to 20, not on to 18, although
// saveFlag 0 asks for the closest.
TEST_F(KeySearchTest, AnUnkeyedTableIsScannedAndAFailedSearchAlwaysPutsBack) {
  PxTableSpec t = Numbered(30, std::vector<int>(6, 5));
  t.keyFields = 0;
  // Only the table is written, as Write would add an index file too.
  WritePxTable(dir.File("CUST.DB"), t);
  TABLEHANDLE th = OpenCurrent();
  static const struct {
    std::int32_t key;
    std::int16_t found;
    RECORDNUMBER recNum;
  } cases[] = {{170, 1, 17}, {175, 0, 20}, {999, 0, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    GoTo(th, 20);
    std::vector<std::uint8_t> key = Key(c.key);
    std::int16_t found = -1;
    ASSERT_EQ(Run([&] { found = LOCATEVALUE(key.data(), 4, 1, 0); }), 0);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(SRCHSAVEPOS, 1);
    EXPECT_EQ(PXREACHEDEOF, 1);  // a scan never sets a comparison
    EXPECT_EQ(Place(), std::make_pair(c.recNum, 10 * c.recNum));
  }
}

TEST_F(KeySearchTest, APendingExceptionStopsTheScanLowDiskSpaceDoesNot) {
  OpenTree();
  std::vector<std::uint8_t> key = Key(370);
  static const struct {
    std::int16_t pending;
    std::int16_t found;
  } cases[] = {{EX_OBSOLETE, 0}, {EX_LOWDISK, 1}, {0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pending);
    std::int16_t found = -1;
    ASSERT_EQ(Run([&] {
                // Each case starts from the first record, since a search that succeeds leaves the
                // cursor on record 37.
                DTOFIRST(CURRRCB);
                if (c.pending != 0) SETEX(c.pending);
                found = XFIND(CURRRCB, key.data(), 4, 1);
                // The pending exception is taken back inside the same Run, or it would still be
                // set for the next case.
                RESETEX(c.pending);
              }),
              0);
    EXPECT_EQ(found, c.found);
  }
}

TEST_F(KeySearchTest, AnEmptyTreeFindsNothing) {
  Write(Numbered(0));
  TABLEHANDLE th = OpenCurrent();
  EXPECT_EQ(indexLevels(CURRRD->indexRd), 0);
  std::vector<std::uint8_t> key = Key(10);
  // The three results start with values the searches must not give, so null and the zeros below
  // can only come from the calls.
  const std::uint8_t* record = &key[0];
  std::int16_t found = -1;
  std::uint16_t block = 9;
  ASSERT_EQ(Run([&] {
              record = RETRIEVEFIRST0(CURRRCB, key.data(), 4);
              block = FINDFBLK(CURRRCB, key.data());
              found = FINDKEYN(CURRRCB, key.data());
            }),
            0);
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(block, 0);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(PXTBLCLOSE(th), 0);
}

}  // namespace
