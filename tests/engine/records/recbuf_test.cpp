// Record buffers: handles given out lowest first and refused past the
// limit, emptying, copying the current record, buffers of another table,
// and buffers closed with their table.
#include "engine/records/recbuf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/tables/handles.h"
#include "engine/core/errors.h"
#include "engine/core/state.h"
#include "tests/engine/records/tabletest.h"

namespace {

PxTableSpec People(std::vector<std::string> names) {
  PxTableSpec t;
  t.fields = {PxAlphaField("Name", 6), PxShortField("Age")};
  std::int16_t age = 20;
  for (const std::string& n : names) t.records.push_back({{PxAlpha(n), PxShort(age++)}});
  return t;
}

class RecBufTest : public TableTest {
 protected:
  std::string Name(RECORDHANDLE rh) {
    char buf[16] = "#";
    EXPECT_EQ(PXGETALPHA(rh, 1, sizeof buf, buf), 0);
    return buf;
  }
};

TEST_F(RecBufTest, HandlesAreGivenOutLowestFirstUpToTheLimit) {
  WritePxTable("A.DB", People({"ann"}));
  TABLEHANDLE th = Open("A");
  ASSERT_EQ(th, 1);
  std::vector<RECORDHANDLE> got;
  for (int i = 0; i < 10; ++i) {
    RECORDHANDLE rh = 99;
    EXPECT_EQ(PXRECBUFOPEN(th, &rh), 0);
    got.push_back(rh);
  }
  EXPECT_EQ(got, (std::vector<RECORDHANDLE>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  RECORDHANDLE rh = 99;
  EXPECT_EQ(PXRECBUFOPEN(th, &rh), PXERR_OUTOFRECHANDLES);
  EXPECT_EQ(rh, 0);
  ASSERT_EQ(PXRECBUFCLOSE(2), 0);
  ASSERT_EQ(PXRECBUFCLOSE(7), 0);
  EXPECT_EQ(PXRECBUFOPEN(th, &rh), 0);
  EXPECT_EQ(rh, 2);
  EXPECT_EQ(PXRECBUFOPEN(th, &rh), 0);
  EXPECT_EQ(rh, 7);
  EXPECT_EQ(PXRECBUFOPEN(6, &rh), PXERR_INVALIDTABLEHANDLE);
  EXPECT_EQ(rh, 0);
}

TEST_F(RecBufTest, InvalidRecordHandlesGive104) {
  WritePxTable("A.DB", People({"ann"}));
  TABLEHANDLE th = Open("A");
  RECORDHANDLE rh = 0;
  ASSERT_EQ(PXRECBUFOPEN(th, &rh), 0);
  ASSERT_EQ(PXRECBUFCLOSE(rh), 0);
  static const RECORDHANDLE bad[] = {0, 1, 11, 0xFFFF};
  for (RECORDHANDLE h : bad) {
    SCOPED_TRACE(h);
    EXPECT_EQ(PXRECBUFCLOSE(h), PXERR_INVALIDRECHANDLE);
    EXPECT_EQ(PXRECBUFEMPTY(h), PXERR_INVALIDRECHANDLE);
    EXPECT_EQ(PXRECGET(th, h), PXERR_INVALIDRECHANDLE);
    PXINT16 blank = 7;
    EXPECT_EQ(PXFLDBLANK(h, 1, &blank), PXERR_INVALIDRECHANDLE);
    EXPECT_EQ(blank, 7);
  }
}

TEST_F(RecBufTest, CopyingAndEmptying) {
  WritePxTable("A.DB", People({"ann", "bob"}));
  TABLEHANDLE th = Open("A");
  RECORDHANDLE rh = 0;
  ASSERT_EQ(PXRECBUFOPEN(th, &rh), 0);
  PXINT16 blank = 0;
  for (FIELDHANDLE f = 1; f <= 2; ++f) {
    ASSERT_EQ(PXFLDBLANK(rh, f, &blank), 0);
    EXPECT_EQ(blank, 1) << "a new buffer is blank";
  }
  ASSERT_EQ(PXRECNEXT(th), 0);
  ASSERT_EQ(PXRECGET(th, rh), 0);
  EXPECT_EQ(Name(rh), "bob");
  EXPECT_EQ(Cursor(th)->recNum, 2) << "the copy does not move the cursor";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(RECPTR(rh)), 8), PxRecordBytes(People({}), {{PxAlpha("bob"), PxShort(21)}}));

  ASSERT_EQ(PXRECBUFEMPTY(rh), 0);
  for (FIELDHANDLE f = 1; f <= 2; ++f) {
    ASSERT_EQ(PXFLDBLANK(rh, f, &blank), 0);
    EXPECT_EQ(blank, 1) << "an emptied buffer is blank";
  }
  EXPECT_EQ(Name(rh), "");
}

TEST_F(RecBufTest, ABufferOfAnotherTableIsRefusedAndKeepsItsRecord) {
  WritePxTable("A.DB", People({"ann"}));
  WritePxTable("B.DB", People({"bob"}));
  PxTableSpec none = People({});
  WritePxTable("EMPTY.DB", none);
  TABLEHANDLE a = Open("A");
  TABLEHANDLE b = Open("B");
  TABLEHANDLE a2 = Open("a");
  TABLEHANDLE empty = Open("EMPTY");
  RECORDHANDLE ra = 0;
  RECORDHANDLE re = 0;
  ASSERT_EQ(PXRECBUFOPEN(a, &ra), 0);
  ASSERT_EQ(PXRECBUFOPEN(empty, &re), 0);
  ASSERT_EQ(PXRECGET(a, ra), 0);
  EXPECT_EQ(PXRECGET(b, ra), PXERR_INVALIDRECHANDLE);
  EXPECT_EQ(Name(ra), "ann");
  EXPECT_EQ(PXRECGET(a2, ra), 0) << "another handle on the same table matches";
  EXPECT_EQ(PXRECGET(empty, ra), PXERR_INVALIDRECHANDLE);

  // An empty table has no record to copy: the buffer stays as it was,
  // blank when new, and holding what it held before (put there directly:
  // no record of this table could be copied into it).
  EXPECT_EQ(PXRECGET(empty, re), PXERR_TABLEEMPTY);
  PXINT16 blank = 0;
  ASSERT_EQ(PXFLDBLANK(re, 1, &blank), 0);
  EXPECT_EQ(blank, 1);
  const std::string held = PxRecordBytes(none, {{PxAlpha("cy"), PxShort(30)}});
  std::memcpy(RECPTR(re), held.data(), held.size());
  EXPECT_EQ(PXRECGET(empty, re), PXERR_TABLEEMPTY);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(RECPTR(re)), held.size()), held);
  EXPECT_EQ(Name(re), "cy");
}

TEST_F(RecBufTest, BuffersCloseWithTheirTableHandle) {
  WritePxTable("A.DB", People({"ann"}));
  TABLEHANDLE a = Open("A");
  TABLEHANDLE a2 = Open("A");
  RECORDHANDLE r1 = 0;
  RECORDHANDLE r2 = 0;
  RECORDHANDLE r3 = 0;
  ASSERT_EQ(PXRECBUFOPEN(a, &r1), 0);
  ASSERT_EQ(PXRECBUFOPEN(a2, &r2), 0);
  ASSERT_EQ(PXRECBUFOPEN(a, &r3), 0);
  Close(a);
  EXPECT_EQ(RECPTR(r1), nullptr);
  EXPECT_EQ(RECPTR(r3), nullptr);
  EXPECT_EQ(PXRECBUFCLOSE(r1), PXERR_INVALIDRECHANDLE);
  ASSERT_EQ(PXRECGET(a2, r2), 0);
  EXPECT_EQ(Name(r2), "ann");
  EXPECT_EQ(PXRECBUFCLOSE(r2), 0);
}

TEST_F(RecBufTest, AFreedTableHandleMakesItsBuffersInvalid) {
  WritePxTable("A.DB", People({"ann"}));
  TABLEHANDLE a = Open("A");
  RECORDHANDLE rh = 0;
  ASSERT_EQ(PXRECBUFOPEN(a, &rh), 0);
  // The handle entry goes away without the close's sweep of the buffers.
  RCB* cursor = Cursor(a);
  TBUF saved = *HANDLEPTR(0);
  HANDLEPTR(0)->rd = nullptr;
  EXPECT_EQ(PXRECBUFEMPTY(rh), PXERR_INVALIDTABLEHANDLE);
  EXPECT_EQ(PXRECBUFCLOSE(rh), PXERR_INVALIDTABLEHANDLE);
  *HANDLEPTR(0) = saved;
  EXPECT_EQ(Cursor(a), cursor);
  EXPECT_EQ(PXRECBUFCLOSE(rh), 0);
}

// What a record check leaves: its result, the code and the current table.
struct RecCheckOutcome {
  std::int16_t result;
  PXCODE code;
  RD* rd;
  RCB* rcb;
  TBUF* tbuf;
  RCB* sxRcb;
  std::int16_t bhndl;
  std::uint16_t sxFld;
  bool operator==(const RecCheckOutcome&) const = default;
};

RecCheckOutcome Outcome(std::int16_t result) {
  return {result, PX_ERROR_CODE, CURRRD, CURRRCB, CURRTBUF, CURRSXRCB, CURRBHNDL, CURRSXFLD};
}

// The current table as some earlier call left it, before each check.
void MakeCurrent(TABLEHANDLE th) {
  ASSERT_EQ(ISVALIDHANDLEFULL(th), 1);
  PX_ERROR_CODE = 0;
}

TEST_F(RecBufTest, InlineRecordChecksAgreeWithTheFullOnes) {
  WritePxTable("A.DB", People({"ann"}));
  WritePxTable("B.DB", People({"bob"}));
  TABLEHANDLE a = Open("A");
  TABLEHANDLE b = Open("B");
  TABLEHANDLE a2 = Open("A");
  // Buffers of each handle, one whose table handle was freed under it,
  // one whose table handle names an index that is not open, and free
  // handles between them.
  RECORDHANDLE rh[5] = {};
  for (int i = 0; i < 5; ++i) ASSERT_EQ(PXRECBUFOPEN(i == 1 ? b : i == 2 ? a2 : a, &rh[i]), 0);
  ASSERT_EQ(PXRECBUFCLOSE(rh[3]), 0);
  RECTBLLIST[rh[4] - 1] = 5;              // a free slot
  RECTBLLIST[rh[0] - 1] = SXHANDLE(a, 2);  // field 2 has no index open
  ASSERT_EQ(PXRECBUFOPEN(a, &rh[3]), 0);
  std::int16_t realCount = MAXRECBUFS;
  int valid = 0;
  int matched = 0;
  for (std::int16_t count : {realCount, std::int16_t{3}, std::int16_t{0}}) {
    MAXRECBUFS = count;
    for (unsigned h : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 10u, 11u, 0x101u, 0xFFFFu}) {
      auto r = static_cast<RECORDHANDLE>(h);
      for (TABLEHANDLE current : {a, b, a2}) {
        SCOPED_TRACE(testing::Message() << "count " << count << " handle " << h << " current " << current);
        MakeCurrent(current);
        RecCheckOutcome fast = Outcome(ISVALIDRECHANDLE(r));
        MakeCurrent(current);
        RecCheckOutcome full = Outcome(ISVALIDRECHANDLEFULL(r));
        EXPECT_TRUE(fast == full) << fast.result << "/" << fast.code << " against " << full.result << "/" << full.code;
        valid += fast.result;
        for (TABLEHANDLE th : {a, b}) {
          MakeCurrent(current);
          RecCheckOutcome fastMatch = Outcome(REC_TBL_MATCH(th, r));
          MakeCurrent(current);
          RecCheckOutcome fullMatch = Outcome(REC_TBL_MATCHFULL(th, r));
          EXPECT_TRUE(fastMatch == fullMatch) << th << ": " << fastMatch.result << " against " << fullMatch.result;
          matched += fastMatch.result;
        }
      }
    }
  }
  MAXRECBUFS = realCount;
  // Handles 2, 3 and 4 (open buffers of open tables) under each current
  // table while 10 and then 3 buffers count. A match looks only at the
  // descriptors: handles 1, 3 and 4 are A's buffers, for either handle on
  // A; handle 2 is B's; the freed table's matches none.
  EXPECT_EQ(valid, 3 * 3 + 2 * 3);
  EXPECT_EQ(matched, 2 * ((3 + 1 + 3) + (2 + 1 + 2)));
  // Without the lists every handle is refused alike.
  std::uint8_t** buffers = RECBUFLIST;
  RECBUFLIST = nullptr;
  for (RECORDHANDLE r : {RECORDHANDLE{0}, rh[1], RECORDHANDLE{11}}) {
    SCOPED_TRACE(r);
    MakeCurrent(a);
    EXPECT_EQ(ISVALIDRECHANDLE(r), 0);
    EXPECT_EQ(PX_ERROR_CODE, PXERR_INVALIDRECHANDLE);
    MakeCurrent(a);
    EXPECT_EQ(REC_TBL_MATCH(a, r), 0);
    EXPECT_EQ(PX_ERROR_CODE, PXERR_INVALIDRECHANDLE);
  }
  RECBUFLIST = buffers;
}

// A buffer is only ever of the table it was opened for. Should one outlive
// its table, the table that takes the slot next, with longer records, is
// not its table: a copy or a match through the slot alone would write that
// table's records past the buffer's end.
TEST_F(RecBufTest, ABufferLeftInAFreedSlotIsNoBufferOfTheNextTable) {
  WritePxTable("A.DB", People({"ann"}));
  PxTableSpec wide;
  wide.fields = {PxAlphaField("Name", 250), PxAlphaField("More", 250)};
  wide.records = {{{PxAlpha("wes"), PxAlpha("w")}}};
  WritePxTable("WIDE.DB", wide);
  TABLEHANDLE a = Open("A");
  RECORDHANDLE rh = 0;
  ASSERT_EQ(PXRECBUFOPEN(a, &rh), 0);
  // The entry goes away without the close's sweep of the buffers.
  TBUF* entry = HANDLEPTR(0);
  RD* rd = entry->rd;
  RCLOSE(entry->rcb);
  FREE1(entry->fullName);
  FREE1(entry->sxBits);
  *entry = TBUF{};
  ASSERT_EQ(Caught([&] { RSAVE(rd); }), 0);
  TABLEHANDLE next = Open("WIDE");
  ASSERT_EQ(next, a);
  EXPECT_EQ(PXRECGET(next, rh), PXERR_INVALIDRECHANDLE);
  MakeCurrent(next);
  EXPECT_EQ(REC_TBL_MATCH(next, rh), 0);
  EXPECT_EQ(PX_ERROR_CODE, PXERR_INVALIDRECHANDLE);
  MakeCurrent(next);
  EXPECT_EQ(REC_TBL_MATCHFULL(next, rh), 0);
  // Emptied, it is emptied at its own length.
  ASSERT_EQ(PXRECBUFEMPTY(rh), 0);
  EXPECT_EQ(PXRECBUFCLOSE(rh), 0);
}

TEST_F(RecBufTest, NoPlaceForTheHandleIsRefused) {
  WritePxTable("A.DB", People({"ann"}));
  TABLEHANDLE a = Open("A");
  EXPECT_EQ(PXRECBUFOPEN(a, nullptr), PXERR_INVALIDARG);
  EXPECT_EQ(PXRECBUFOPEN(9, nullptr), PXERR_INVALIDARG);
  RECORDHANDLE rh = 0;
  ASSERT_EQ(PXRECBUFOPEN(a, &rh), 0);
  EXPECT_EQ(rh, 1) << "the refusals took no handle";
}

}  // namespace
