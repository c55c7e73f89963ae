// Table handles: the encoding, validation and the current globals, the
// secondary-index bits and the index-cursor lookup, a descriptor held by a
// handle, and the small per-handle services.
#include "engine/tables/handles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/state.h"
#include "tests/engine/records/tabletest.h"

namespace {

// Writes small tables to disk, opens them into the handle list and checks what the handle routines
// answer and what they leave in the globals. A handle carries its slot plus one in the low byte
// and an index's field number in the high byte, so 0x0301 is the index on field 3 opened through
// slot 0. A successful check makes that slot's table current, and CURRRDEMPTY then reads the
// current table rather than taking a handle. Globals that a test swaps out are put back before it
// ends.
PxTableSpec Cust() {
  PxTableSpec t;
  t.fields = {PxAlphaField("Name", 5), PxShortField("Qty"), PxDateField("When")};
  t.records = {{{PxAlpha("ann"), PxShort(1), PxDate(10)}}, {{PxAlpha("bob"), PxShort(2), PxDate(20)}}};
  t.tableName = "CUST.DB";
  return t;
}

class HandlesTest : public TableTest {};

TEST_F(HandlesTest, SlotsAreTakenInOrderAndAValidHandleMakesItsTableCurrent) {
  static const char* const names[] = {"T1", "T2", "T3", "T4", "T5"};
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(names[i]);
    WritePxTable(std::string(names[i]) + ".DB", Cust());
    EXPECT_EQ(Open(names[i]), i + 1);
  }
  for (TABLEHANDLE th = 1; th <= 5; ++th) {
    SCOPED_TRACE(th);
    ASSERT_EQ(ISVALIDHANDLE(th), 1);
    std::int16_t slot = static_cast<std::int16_t>(th - 1);
    EXPECT_EQ(CURRBHNDL, slot);
    EXPECT_EQ(CURRRD, RDOFHANDLE(slot));
    EXPECT_EQ(CURRRCB, RCBOFHANDLE(slot));
    EXPECT_EQ(CURRTBUF, HANDLEPTR(slot));
    EXPECT_EQ(CURRSXFLD, 0);
    EXPECT_EQ(CURRSXRCB, nullptr);
    EXPECT_EQ(PX_ERROR_CODE, 0);
  }
  // A sixth table finds no free slot; closing handle 2 frees it again.
  WritePxTable("T6.DB", Cust());
  EXPECT_EQ(Open("T6"), 0);
  Close(2);
  EXPECT_EQ(Open("T6"), 2);
}

TEST_F(HandlesTest, InvalidHandlesGive76AndLeaveTheCurrentTable) {
  WritePxTable("CUST.DB", Cust());
  WritePxTable("OTHER.DB", Cust());
  ASSERT_EQ(Open("CUST"), 1);
  ASSERT_EQ(Open("OTHER"), 2);
  Close(2);
  ASSERT_EQ(ISVALIDHANDLE(1), 1);
  // 0x0102 names field 1 of slot 1, which is closed, while 0x0101 names the open slot 0 but an
  // index whose bit was never set. A low byte of 0 stands for no slot, whatever the high byte
  // holds.
  static const struct {
    const char* desc;
    TABLEHANDLE th;
  } cases[] = {
      {"handle 0", 0},          {"slot beyond five", 6},         {"slot 255", 0x00FF},
      {"low byte 0", 0x0100},   {"a closed handle", 2},          {"index field of a closed handle", 0x0102},
      {"index field not open", 0x0101},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desc);
    PX_ERROR_CODE = 0;
    EXPECT_EQ(ISVALIDHANDLE(c.th), 0);
    EXPECT_EQ(PX_ERROR_CODE, PXERR_INVALIDTABLEHANDLE);
    // Slot 0 became current through the valid check of handle 1 above; a refused handle must not
    // move it.
    EXPECT_EQ(CURRBHNDL, 0);
    EXPECT_EQ(CURRRD, RDOFHANDLE(0));
  }
  // Without a handle list every handle is invalid.
  TBUF* list = FHNDLLIST;
  FHNDLLIST = nullptr;
  PX_ERROR_CODE = 0;
  EXPECT_EQ(ISVALIDHANDLE(1), 0);
  EXPECT_EQ(PX_ERROR_CODE, PXERR_INVALIDTABLEHANDLE);
  FHNDLLIST = list;
}

// What a handle check leaves: its answer, its code, the current globals
// and every entry's index cache.
struct CheckOutcome {
  std::int16_t result;
  PXCODE code;
  CURRTABLE current;
  std::vector<std::pair<std::uint16_t, RCB*>> caches;
  // Pointers are compared by address. The caches are compared entry by entry in list order, which
  // also catches a write to a slot other than the one asked about.
  bool operator==(const CheckOutcome& o) const {
    return result == o.result && code == o.code && current.rd == o.current.rd && current.rcb == o.current.rcb &&
           current.tbuf == o.current.tbuf && current.sxRcb == o.current.sxRcb && current.bhndl == o.current.bhndl &&
           current.sxFld == o.current.sxFld && caches == o.caches;
  }
};

// Serves as an address that belongs to no table; the alignment suits the pointer types it is cast
// to.
alignas(8) unsigned char stale[8];

// Runs one check from a fixed starting state, so two checks of the same handle can be compared. A
// check may change the entries' caches, hence the fresh copy of start; list must be at least as
// long as start.
template <std::int16_t (*Check)(TABLEHANDLE)>
CheckOutcome RunCheck(TABLEHANDLE th, std::vector<TBUF>& list, const std::vector<TBUF>& start) {
  std::copy(start.begin(), start.end(), list.begin());  // in place: FHNDLLIST points at it
  // With these markers in place, a global that one check writes and the other leaves alone shows
  // up as a difference.
  PXCURRTABLE = CURRTABLE{reinterpret_cast<RD*>(stale), reinterpret_cast<RCB*>(stale),
                          reinterpret_cast<TBUF*>(stale), reinterpret_cast<RCB*>(stale), -7, 77};
  PX_ERROR_CODE = 0;
  CheckOutcome o{};
  o.result = Check(th);
  o.code = PX_ERROR_CODE;
  o.current = PXCURRTABLE;
  for (const TBUF& e : list) o.caches.emplace_back(e.cachedSxFld, e.cachedSxRcb);
  return o;
}

TEST_F(HandlesTest, InlineCheckAgreesWithTheFullValidationOnEveryKindOfHandle) {
  WritePxTable("CUST.DB", Cust());
  WritePxTable("OTHER.DB", Cust());
  ASSERT_EQ(Open("CUST"), 1);
  ASSERT_EQ(Open("OTHER"), 2);
  SETSXINUSE(0, 3, 1);  // an index on field 3 open through CUST's entry, its cursor missing
  TBUF* realList = FHNDLLIST;
  std::int16_t realCount = MAXTABLES;
  // Lists of 5 entries, and of more than a low byte counts, holding the two
  // tables in several slots: one entry as opened, one whose cache still
  // names an index field, free entries between.
  for (std::int16_t count : {5, 300}) {
    SCOPED_TRACE(count);
    std::vector<TBUF> start(static_cast<std::size_t>(count));
    start[0] = realList[0];
    start[1] = realList[1];
    start[3] = realList[0];
    start[3].cachedSxFld = 3;
    start[3].cachedSxRcb = realList[1].rcb;  // any cursor with a descriptor
    // With 5 entries this is slot 4, handle 5; with 300 it is slot 254, handle 255, the largest
    // low byte.
    start[static_cast<std::size_t>(std::min<std::int16_t>(count, 255)) - 1] = realList[1];  // the last a handle reaches
    if (count > 100) {
      start[100] = realList[0];
      start[256] = realList[0];  // no handle names it: 0x0101 is field 1 of slot 0
    }
    std::vector<TBUF> list(start.size());
    FHNDLLIST = list.data();
    MAXTABLES = count;
    int valid = 0;
    // 0 asks for the table itself and 3 for the index marked in use; 1 is a field without an
    // index, and 4 and 255 lie beyond the table's three fields.
    for (std::uint16_t high : {0, 1, 3, 4, 255}) {
      for (std::uint16_t low = 0; low <= 255; ++low) {
        auto th = static_cast<TABLEHANDLE>(high << 8 | low);
        SCOPED_TRACE(th);
        for (std::int16_t fromClose : {0, 1}) {
          FROMCLOSE = fromClose;
          CheckOutcome fast = RunCheck<ISVALIDHANDLE>(th, list, start);
          CheckOutcome full = RunCheck<ISVALIDHANDLEFULL>(th, list, start);
          EXPECT_TRUE(fast == full) << "fast " << fast.result << "/" << fast.code << ", full " << full.result << "/"
                                    << full.code;
          // Counting the accepted handles guards against the two checks agreeing by refusing
          // everything. Five entries give 4 * 2 + 2 = 10, as the four table handles pass in both
          // close states and the two index handles in one; 300 entries give 13.
          if (fast.result == 1) ++valid;
        }
      }
    }
    // Handles 1, 2, 4 and 5 or 255 (and 101) for the table itself;
    // while a close runs also the index on field 3 of each entry of CUST
    // (0x0301, 0x0304, 0x0365).
    EXPECT_EQ(valid, count > 100 ? 5 * 2 + 3 : 4 * 2 + 2);
  }
  // Without a list, both refuse every handle alike.
  FHNDLLIST = nullptr;
  for (TABLEHANDLE th : {0, 1, 2, 5, 0x0301}) {
    SCOPED_TRACE(th);
    PX_ERROR_CODE = 0;
    EXPECT_EQ(ISVALIDHANDLE(th), 0);
    EXPECT_EQ(PX_ERROR_CODE, PXERR_INVALIDTABLEHANDLE);
  }
  // The real list must come back before anything else uses handles, because the vectors that
  // FHNDLLIST pointed at ended with the loop.
  FROMCLOSE = 0;
  FHNDLLIST = realList;
  MAXTABLES = realCount;
}

TEST_F(HandlesTest, AnIndexHandleNeedsItsBitAndACurrentIndexCursor) {
  WritePxTable("CUST.DB", Cust());
  ASSERT_EQ(Open("CUST"), 1);
  EXPECT_EQ(SXHANDLE(1, 3), 0x0301);
  EXPECT_TRUE(ISSXHANDLE(0x0301));
  EXPECT_FALSE(ISSXHANDLE(0x0001));
  EXPECT_EQ(BASEHANDLE(0x0301), 1);
  EXPECT_EQ(SXFLDNUM(0x0301), 3);

  // This check looks at the field's bit and not for a cursor; ISVALIDHANDLE below wants the cursor
  // as well.
  EXPECT_EQ(ISVALIDSXHANDLE(0x0301), 0);
  SETSXINUSE(0, 3, 1);
  EXPECT_EQ(ISVALIDSXHANDLE(0x0301), 1);
  EXPECT_EQ(ISVALIDSXHANDLE(0x0401), 0) << "field 4 is beyond the table's three";

  // The bit is set but no index cursor exists: out of date, except while a
  // close runs, and the cache keeps the table's entry.
  EXPECT_EQ(ISVALIDHANDLE(0x0301), 0);
  EXPECT_EQ(PX_ERROR_CODE, PXERR_SECINDEXOUTOFDATE);
  FROMCLOSE = 1;
  PX_ERROR_CODE = 0;
  EXPECT_EQ(ISVALIDHANDLE(0x0301), 1);
  EXPECT_EQ(CURRSXFLD, 3);
  EXPECT_EQ(CURRSXRCB, nullptr);
  EXPECT_EQ(HANDLEPTR(0)->cachedSxFld, 0);
  FROMCLOSE = 0;

  // A cursor over a maintained index of the table on field 3, current for
  // its change counter, is found and cached.
  RD* table = RDOFHANDLE(0);
  // The header image is built by hand: the file name lies right behind the fixed header, and the
  // one name pointer holds its offset.
  constexpr std::uint16_t nameAt = HDR_FIXEDSIZE;
  std::array<std::uint8_t, HDR_FIXEDSIZE + NAMEBUFSIZE> image{};
  std::string indexName = RFILENAME(table);
  // Turns the table's ending DB into X03, so CUST.DB becomes CUST.X03; ISSXOF below confirms that
  // the descriptor counts as an index of the table.
  indexName.replace(indexName.size() - 2, 2, "X03");
  std::memcpy(image.data() + nameAt, indexName.c_str(), indexName.size() + 1);
  std::array<std::uint16_t, 1> namePointers{nameAt};
  RD index{};
  index.image = image.data();
  index.namePointers = namePointers.data();
  setFileType(&index, FILE_SXMAINTAINED);
  setSxFieldNumber(&index, 3);
  RCB sxCursor{};
  sxCursor.rd = &index;
  ASSERT_EQ(ISSXOF(&index, table), 1);
  // One more than the table's version makes the index stale; the cast wraps 255 + 1 to 0, so the
  // two differ there too.
  setSxTableVersion(&index, static_cast<std::uint8_t>(XIVERSION(changeCount(table)) + 1));
  LINKCURRRCBCHAIN(&sxCursor);
  EXPECT_EQ(ISVALIDHANDLE(0x0301), 0) << "a stale index";
  setSxTableVersion(&index, static_cast<std::uint8_t>(XIVERSION(changeCount(table))));
  PX_ERROR_CODE = 0;
  EXPECT_EQ(ISVALIDHANDLE(0x0301), 1);
  EXPECT_EQ(CURRSXRCB, &sxCursor);
  EXPECT_EQ(HANDLEPTR(0)->cachedSxFld, 3);
  EXPECT_EQ(HANDLEPTR(0)->cachedSxRcb, &sxCursor);
  // index and sxCursor are locals, so the chain must let go of them before the function returns.
  UNLINKCURRRCBCHAIN(&sxCursor);
}

TEST_F(HandlesTest, IndexBitsFollowTheFieldNumbers) {
  // The size is fields / 8 + 1 bytes: 7 fields take 1 byte, 8 take 2 and 255 take 32. A multiple
  // of eight thus gets one byte more than its bits fill.
  static const struct {
    std::uint16_t fields;
    std::size_t bytes;
  } sizes[] = {{0, 1}, {7, 1}, {8, 2}, {15, 2}, {16, 3}, {255, 32}};
  for (const auto& c : sizes) {
    SCOPED_TRACE(c.fields);
    std::uint8_t* bits = nullptr;
    ASSERT_EQ(Caught([&] { bits = SXALLOC(c.fields); }), 0);
    for (std::size_t i = 0; i < c.bytes; ++i) EXPECT_EQ(bits[i], 0);
    FREE1(bits);
  }
  PxTableSpec t = Cust();
  for (int i = 0; i < 7; ++i) t.fields.push_back(PxShortField("F" + std::to_string(i)));
  WritePxTable("WIDE.DB", t);
  ASSERT_EQ(Open("WIDE"), 1);
  EXPECT_EQ(ANYSXINUSE(0), 0);
  SETSXINUSE(0, 9, 1);
  EXPECT_EQ(HANDLEPTR(0)->sxBits[1], 0x01) << "field 9 is bit 0 of byte 1";
  EXPECT_EQ(SXINUSE(0, 9), 1);
  EXPECT_EQ(SXINUSE(0, 8), 0);
  EXPECT_EQ(ANYSXINUSE(0), 1);
  SETSXINUSE(0, 8, 1);
  // Field n is bit (n - 1) % 8 of byte (n - 1) / 8, so field 8 is bit 7 of byte 0, the value 0x80,
  // and field 9 starts the next byte.
  EXPECT_EQ(HANDLEPTR(0)->sxBits[0], 0x80);
  SETSXINUSE(0, 9, 0);
  SETSXINUSE(0, 8, 0);
  EXPECT_EQ(ANYSXINUSE(0), 0);
  EXPECT_EQ(SXRCBOFHANDLE(0), nullptr) << "opened on the table itself";
}

TEST_F(HandlesTest, ADescriptorThatAHandleHoldsIsNotReleased) {
  WritePxTable("CUST.DB", Cust());
  ASSERT_EQ(Open("CUST"), 1);
  RD* rd = RDOFHANDLE(0);
  // Only the handle holds it: its cursor leaves the chain for the test.
  RCB* cursor = RCBOFHANDLE(0);
  UNLINKCURRRCBCHAIN(cursor);
  // Neither this call nor RFORGET below may take the descriptor off the chain while the handle is
  // open; a release would leave the handle pointing at freed memory.
  ASSERT_EQ(Caught([&] { RFREE1(rd); }), 0);
  EXPECT_EQ(ISAMRDCHAIN, rd);
  ASSERT_EQ(Caught([&] { RFORGET(rd); }), 0);
  EXPECT_EQ(ISAMRDCHAIN, rd);
  LINKCURRRCBCHAIN(cursor);
  Close(1);
  ASSERT_EQ(Caught([&] { RFREE1(rd); }), 0);
  EXPECT_EQ(ISAMRDCHAIN, nullptr) << "free once no handle holds it";
}

TEST_F(HandlesTest, FieldNamesAreFoundIgnoringCase) {
  WritePxTable("CUST.DB", Cust());
  ASSERT_EQ(Open("CUST"), 1);
  RD* rd = RDOFHANDLE(0);
  // Field numbers count from 1, which leaves 0 for a name not found. The whole name has to match,
  // so the beginning "Whe" is refused.
  static const struct {
    const char* name;
    std::uint16_t number;
  } cases[] = {{"Name", 1}, {"QTY", 2}, {"when", 3}, {"wHeN", 3}, {"Whe", 0}, {"", 0}, {"Name ", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PX_ERROR_CODE = 0;
    EXPECT_EQ(NUMFLD(rd, c.name), c.number);
    EXPECT_EQ(PX_ERROR_CODE, c.number == 0 ? PXERR_INVALIDFIELDNAME : 0);
  }
}

TEST_F(HandlesTest, BufferCopyNeedsRoomForTheNul) {
  // The text has 7 characters and needs 8 bytes with its NUL, so 8 is the smallest size that fits.
  // Zero and negative sizes are refused as too small.
  static const struct {
    std::int16_t size;
    bool fits;
  } cases[] = {{8, true}, {9, true}, {7, false}, {1, false}, {0, false}, {-1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::array<char, 12> buf;
    buf.fill('#');
    PX_ERROR_CODE = 0;
    EXPECT_EQ(BUFCOPY(buf.data(), "seventy", c.size), c.fits ? 1 : 0);
    if (c.fits) {
      EXPECT_STREQ(buf.data(), "seventy");
      EXPECT_EQ(PX_ERROR_CODE, 0);
    } else {
      EXPECT_EQ(PX_ERROR_CODE, PXERR_BUFTOOSMALL);
      EXPECT_EQ(std::string(buf.data(), buf.size()), std::string(12, '#')) << "the buffer was touched";
    }
  }
}

TEST_F(HandlesTest, RangeChecksAreClosedAndUnsigned) {
  // Both bounds belong to the range: 1 and 5 pass for 1 to 5, while 0 and 6 fail. 0xFFFFFFFF
  // counts as a large value above the upper bound 0x7FFFFFFF.
  static const struct {
    std::uint32_t value, lower, upper;
    std::int16_t ok;
  } cases[] = {{1, 1, 5, 1}, {5, 1, 5, 1}, {0, 1, 5, 0}, {6, 1, 5, 0}, {0xFFFFFFFFu, 0, 0x7FFFFFFFu, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    PX_ERROR_CODE = 0;
    EXPECT_EQ(CKRANGEVAL(c.value, c.lower, c.upper), c.ok);
    EXPECT_EQ(PX_ERROR_CODE, c.ok ? 0 : PXERR_OUTOFRANGE);
  }
}

TEST_F(HandlesTest, AnEmptyTableIsReportedAs105) {
  PxTableSpec empty = Cust();
  empty.records.clear();
  WritePxTable("EMPTY.DB", empty);
  WritePxTable("CUST.DB", Cust());
  ASSERT_EQ(Open("EMPTY"), 1);
  ASSERT_EQ(Open("CUST"), 2);
  // CURRRDEMPTY takes no handle, so the check before it chooses the table. The filled table comes
  // first, while the code is still 0.
  ASSERT_EQ(ISVALIDHANDLE(2), 1);
  EXPECT_EQ(CURRRDEMPTY(), 0);
  EXPECT_EQ(PX_ERROR_CODE, 0);
  ASSERT_EQ(ISVALIDHANDLE(1), 1);
  EXPECT_EQ(CURRRDEMPTY(), 1);
  EXPECT_EQ(PX_ERROR_CODE, PXERR_TABLEEMPTY);
}

TEST_F(HandlesTest, NumbersArePaddedWithZerosToTheWidth) {
  static const struct {
    std::int32_t n;
    std::int16_t width;
    const char* text;
  } cases[] = {{7, 3, "007"}, {123, 3, "123"}, {0, 2, "00"}, {65535, 5, "65535"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The zeroed array ends the text even where nothing writes a NUL, and its 8 bytes hold the
    // widest case of 5 digits.
    std::array<char, 8> out{};
    NUMTOASCIIFLD(c.n, out.data(), c.width);
    EXPECT_STREQ(out.data(), c.text);
  }
}

}  // namespace
