// Opening a table on a secondary index: the index file missing, unreadable,
// not this field's or stale; a current one of type 3 or 5 moved by the
// record movers and kept in step with the table, copies through its handle
// and the buffers opened on it; nothing left open.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/index/keysearch.h"
#include "engine/index/keysync.h"
#include "engine/index/xdpt.h"
#include "engine/records/cursor.h"
#include "engine/records/recbuf.h"
#include "tests/engine/index/indextest.h"
#include "tests/support/testdir.h"

#include <fstream>

namespace {

// CUST: ID (key), NAME, CITY; 20 records "N1" .. "N20". Its index on NAME
// (field 2) is CUST.X02 with CUST.Y02: NAME then ID, sorted.
class SxIndexTest : public IndexTest {
 protected:
  static PxTableSpec Cust() {
    PxTableSpec s;
    s.fields = {PxLongField("ID"), PxAlphaField("NAME", 10), PxAlphaField("CITY", 8)};
    s.keyFields = 1;
    for (int i = 1; i <= 20; ++i)
      s.records.push_back({{PxLong(10 * i), PxAlpha("N" + std::to_string(i)), PxAlpha("C")}});
    s.recordsPerBlock = std::vector<int>(5, 4);
    return s;
  }
  static std::vector<std::string> SortedNames() {
    std::vector<std::string> names;
    for (int i = 1; i <= 20; ++i) names.push_back("N" + std::to_string(i));
    std::sort(names.begin(), names.end());
    return names;
  }
  static PxTableSpec Sx(std::uint8_t fileType) {
    PxTableSpec s;
    s.fields = {PxAlphaField("NAME", 10), PxLongField("ID")};
    s.keyFields = 2;
    for (const std::string& n : SortedNames()) s.records.push_back({{PxAlpha(n), PxLong(10 * std::stoi(n.substr(1)))}});
    s.recordsPerBlock = std::vector<int>(4, 5);
    s.tableName = "CUST.X02";
    s.fix.fileType = fileType;
    s.fix.sxFieldNumber = 2;
    s.fix.sxTableVersion = PxIndexStamp(Cust());
    return s;
  }
  void WriteSx(const PxTableSpec& sx) {
    WritePxTable(dir.File("CUST.X02"), sx);
    PxIndexSpec index;
    index.indexName = "CUST.Y02";
    WritePxIndex(dir.File("CUST.Y02"), sx, index);
  }
  PXCODE OpenOn(std::int16_t indexId, TABLEHANDLE* th) {
    std::string name = "CUST";
    return PXTBLOPEN(name.data(), th, indexId, 0);
  }
  static bool NothingOpen() {
    for (std::int16_t s = 0; s < MAXTABLES; ++s)
      if (FHNDLLIST[s].rd != nullptr) return false;
    return ISAMRCBCHAIN == nullptr;
  }
  static std::string NameAt(RCB* cursor) {
    const std::uint8_t* r = nullptr;
    EXPECT_EQ(Run([&] { r = CURRTPTR(cursor); }), 0);
    return r == nullptr ? "" : std::string(reinterpret_cast<const char*>(r));
  }
};

TEST_F(SxIndexTest, AnIndexThatCannotBeUsedLeavesNoHandle) {
  Write(Cust());
  static const struct {
    const char* what;
    int variant;
    PXCODE code;
  } cases[] = {{"no index file", 0, PXERR_SECINDEXNOTFOUND},
               {"a header too short to read", 1, PXERR_SECINDEXCORRUPTED},
               {"the index of another field", 2, PXERR_SECINDEXCORRUPTED},
               {"a stale stamp", 3, PXERR_SECINDEXOUTOFDATE},
               {"a plain keyed table", 4, PXERR_SECINDEXCORRUPTED}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(dir.File("CUST.X02").c_str());
    std::remove(dir.File("CUST.Y02").c_str());
    PxTableSpec sx = Sx(3);
    if (c.variant == 1) std::ofstream(dir.File("CUST.X02")) << "short";
    if (c.variant == 2) sx.fix.sxFieldNumber = 3;
    if (c.variant == 3) sx.fix.sxTableVersion = static_cast<std::uint8_t>(PxIndexStamp(Cust()) + 1);
    if (c.variant == 4) sx.fix.fileType = 0;
    if (c.variant >= 2) WriteSx(sx);
    TABLEHANDLE th = 77;
    EXPECT_EQ(OpenOn(2, &th), c.code);
    EXPECT_EQ(th, 0);
    EXPECT_TRUE(NothingOpen());
    ASSERT_EQ(PXEXIT(), 0);
    ASSERT_EQ(PXINIT(), 0);
  }
}

TEST_F(SxIndexTest, TheMoversMoveTheIndexCursor) {
  Write(Cust());
  WriteSx(Sx(3));
  TABLEHANDLE th = 0;
  ASSERT_EQ(OpenOn(2, &th), 0);
  EXPECT_EQ(th, 0x0201);
  EXPECT_NE(PTR_SXFINDRANGEFIELD, nullptr);
  std::vector<std::string> names = SortedNames();
  ASSERT_EQ(PXRECFIRST(th), 0);
  EXPECT_EQ(NameAt(CURRSXRCB), names[0]);
  ASSERT_EQ(PXRECNEXT(th), 0);
  EXPECT_EQ(NameAt(CURRSXRCB), names[1]);
  ASSERT_EQ(PXRECGOTO(th, 17), 0);
  EXPECT_EQ(NameAt(CURRSXRCB), names[16]);
  EXPECT_EQ(CURRSXRCB->recNum, 17);
  EXPECT_EQ(CURRRCB->recNum, 1);  // the table's own cursor stays
  ASSERT_EQ(PXTBLCLOSE(th), 0);
  EXPECT_TRUE(NothingOpen());
}

TEST_F(SxIndexTest, AMaintainedIndexAndItsTableKeepInStep) {
  Write(Cust());
  WriteSx(Sx(5));
  TABLEHANDLE th = 0;
  ASSERT_EQ(OpenOn(2, &th), 0);
  MakeCurrent(th);
  // The cursor the table open made for the maintained index is the one used.
  EXPECT_EQ(CURRSXRCB, CURRRCB->sxRcb);
  ASSERT_EQ(PXRECGOTO(th, 3), 0);  // "N11"
  MakeCurrent(th);
  ASSERT_EQ(Run([] { ADJRCB(); }), 0);
  EXPECT_EQ(CURRRCB->recNum, 11);
  EXPECT_EQ(KeyOf(CURRRCB->currRec), 110);
  RCB* table = CURRRCB;
  ASSERT_EQ(Run([table] {
              XDPT(table, 7);
              ADJSXRCB();
            }),
            0);
  EXPECT_EQ(NameAt(CURRSXRCB), "N7");
  // A field scan of another field than the index's is refused.
  std::string city = "C";
  city.resize(8, '\0');
  Run([&] { FINDFIELD(city.data(), 1, 3, 1); });
  EXPECT_EQ(PX_ERROR_CODE, PXERR_INVALIDARG);
  ASSERT_EQ(PXTBLCLOSE(th), 0);
  EXPECT_TRUE(NothingOpen());
}

// A copy through an index handle is of the record the index cursor stands
// on, found in the table by the key that ends the index's record, for an
// index of either kind; the cursor the table has of its own follows it.
TEST_F(SxIndexTest, ACopyThroughTheIndexIsOfTheIndexCursorsRecord) {
  Write(Cust());
  std::vector<std::string> names = SortedNames();
  auto idOf = [](const std::string& name) { return 10 * std::stoi(name.substr(1)); };
  for (std::uint8_t type : {std::uint8_t{3}, std::uint8_t{5}}) {
    SCOPED_TRACE(static_cast<int>(type));
    WriteSx(Sx(type));
    TABLEHANDLE th = 0;
    ASSERT_EQ(OpenOn(2, &th), 0);
    RECORDHANDLE rh = 0;
    ASSERT_EQ(PXRECBUFOPEN(th, &rh), 0);
    std::vector<std::int32_t> got;
    for (PXCODE move = PXRECFIRST(th); move == 0; move = PXRECNEXT(th)) {
      ASSERT_EQ(PXRECGET(th, rh), 0);
      PXINT32 id = 0;
      ASSERT_EQ(PXGETLONG(rh, 1, &id), 0);
      got.push_back(id);
    }
    std::vector<std::int32_t> want;
    for (const std::string& n : names) want.push_back(idOf(n));
    EXPECT_EQ(got, want);
    ASSERT_EQ(PXRECGOTO(th, 17), 0);
    EXPECT_EQ(IdAt(th), idOf(names[16]));
    EXPECT_EQ(FHNDLLIST[0].rcb->recNum, std::stoi(names[16].substr(1)));
    char name[16] = "";
    ASSERT_EQ(PXGETALPHA(rh, 2, sizeof name, name), 0);
    EXPECT_EQ(std::string(name), names[19]) << "the buffer kept the last copy";
    ASSERT_EQ(PXTBLCLOSE(th), 0);
    EXPECT_TRUE(NothingOpen());
    ASSERT_EQ(PXEXIT(), 0);
    ASSERT_EQ(PXINIT(), 0);
  }
}

// An index whose record carries a table key the table does not have names
// no record to copy: refused as a damaged index, the buffer left as it was.
TEST_F(SxIndexTest, AnIndexRecordOfNoTableRecordIsRefused) {
  Write(Cust());
  PxTableSpec sx = Sx(3);
  sx.records[4].values[1] = PxLong(15);  // no record of CUST has the key 15
  WriteSx(sx);
  TABLEHANDLE th = 0;
  ASSERT_EQ(OpenOn(2, &th), 0);
  RECORDHANDLE rh = 0;
  ASSERT_EQ(PXRECBUFOPEN(th, &rh), 0);
  ASSERT_EQ(PXRECGOTO(th, 4), 0);
  ASSERT_EQ(PXRECGET(th, rh), 0);
  ASSERT_EQ(PXRECNEXT(th), 0);
  EXPECT_EQ(PXRECGET(th, rh), PXERR_SECINDEXCORRUPTED);
  PXINT32 id = 0;
  ASSERT_EQ(PXGETLONG(rh, 1, &id), 0);
  EXPECT_EQ(id, 10 * std::stoi(SortedNames()[3].substr(1)));
  ASSERT_EQ(PXRECNEXT(th), 0);
  EXPECT_EQ(PXRECGET(th, rh), 0) << "the next index record is sound";
  ASSERT_EQ(PXTBLCLOSE(th), 0);
  EXPECT_TRUE(NothingOpen());
}

// Closing a table closes every buffer opened on its slot, through the
// table's own handle or through an index handle, whichever handle the
// close is given; the next table in the slot, with longer records, is no
// buffer's table.
TEST_F(SxIndexTest, ClosingTheTableClosesTheBuffersOfItsIndexHandle) {
  Write(Cust());
  WriteSx(Sx(3));
  PxTableSpec wide;
  wide.fields = {PxAlphaField("TEXT", 250), PxAlphaField("MORE", 250)};
  wide.records = {{{PxAlpha("w1"), PxAlpha("w2")}}};
  WritePxTable(dir.File("WIDE.DB"), wide);
  for (bool throughIndex : {true, false}) {
    SCOPED_TRACE(throughIndex ? "closed through the index handle" : "closed through the table handle");
    TABLEHANDLE th = 0;
    ASSERT_EQ(OpenOn(2, &th), 0);
    ASSERT_EQ(th, 0x0201);
    RECORDHANDLE bySx = 0, byTable = 0;
    ASSERT_EQ(PXRECBUFOPEN(th, &bySx), 0);
    ASSERT_EQ(PXRECBUFOPEN(BASEHANDLE(th), &byTable), 0);
    ASSERT_EQ(PXTBLCLOSE(throughIndex ? th : BASEHANDLE(th)), 0);
    EXPECT_TRUE(NothingOpen());
    for (RECORDHANDLE rh : {bySx, byTable}) EXPECT_EQ(RECPTR(rh), nullptr) << rh;
    EXPECT_EQ(PXRECBUFCLOSE(bySx), PXERR_INVALIDRECHANDLE);
    PXCODE code = 0;
    TABLEHANDLE next = Open("WIDE", &code);
    ASSERT_EQ(next, 1);
    for (RECORDHANDLE rh : {bySx, byTable}) EXPECT_EQ(PXRECGET(next, rh), PXERR_INVALIDRECHANDLE) << rh;
    ASSERT_EQ(PXTBLCLOSE(next), 0);
  }
}

}  // namespace
