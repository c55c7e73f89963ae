// The checks before a table open: names and their extension, the lookup
// with its reason codes, the password rights, the write-protect check and
// the search for an open handle.
#include "engine/tables/tblcheck.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "engine/core/errors.h"
#include "tests/engine/records/tabletest.h"

namespace {

// Runs the checks that precede a table open on tables written to disk, and reads back the answer,
// PX_ERROR_CODE and the descriptor. CKTBLOP gets a copy of the name, removes the extension in
// place, fills in the full name and hands out the loaded descriptor. Descriptors stay on
// ISAMRDCHAIN between calls, so a later check in a test meets the same one, with any rights set on
// it meanwhile. The passwords in PASSTAB and their count PASSX are globals, emptied after each
// test.
PxTableSpec Customer() {
  PxTableSpec t;
  t.fields = {PxAlphaField("Name", 5), PxShortField("Qty")};
  t.records = {{{PxAlpha("ann"), PxShort(1)}}};
  t.tableName = "CUSTOMER.DB";
  return t;
}

class TblCheckTest : public TableTest {
 protected:
  void TearDown() override {
    PASSTAB.fill(0);
    PASSX = 0;
    TableTest::TearDown();
  }
  // CKTBLOP as table open runs it, on a copy of the name that the test can
  // look at afterwards.
  std::int16_t Check(std::string& name, RD** rd, std::int16_t lockMode = LOCK_OPEN) {
    std::array<char, NAMEBUFSIZE> buf{};
    // The copy stops one short of the zeroed buffer, so the name always ends in a NUL. The
    // stripped name is later written back to the caller's string, and a second call with that
    // string starts without the extension.
    std::strncpy(buf.data(), name.c_str(), buf.size() - 1);
    std::int16_t ok = 0;
    PX_ERROR_CODE = 0;
    EXPECT_EQ(Caught([&] { ok = CKTBLOP(buf.data(), full_.data(), rd, lockMode, 0, 0); }), 0);
    name = buf.data();
    return ok;
  }
  std::array<char, NAMEBUFSIZE> full_{};
};

TEST_F(TblCheckTest, SpellingsOfOneNameReachOneDescriptorAndLoseTheirExtension) {
  WritePxTable("CUSTOMER.DB", Customer());
  static const struct {
    const char* given;
    const char* after;
  } cases[] = {{"CUSTOMER", "CUSTOMER"}, {"customer", "customer"}, {"CUSTOMER.DB", "CUSTOMER"},
               {"customer.db", "customer"}};
  RD* first = nullptr;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    std::string name = c.given;
    RD* rd = nullptr;
    ASSERT_EQ(Check(name, &rd), 1);
    EXPECT_EQ(name, c.after);
    ASSERT_NE(rd, nullptr);
    if (first == nullptr) first = rd;
    EXPECT_EQ(rd, first);
    std::string full = full_.data();
    // 12 is the length of \CUSTOMER.DB, so this compares the end of the full name and leaves the
    // directory open.
    EXPECT_EQ(CAPEQUAL(full.substr(full.size() - 12).c_str(), "\\CUSTOMER.DB"), 1) << full;
  }
}

TEST_F(TblCheckTest, RefusalsCarryTheirReason) {
  WritePxTable("CUSTOMER.DB", Customer());
  PxTableSpec broken = Customer();
  // The five-byte name and two-byte number need 7 bytes a record, so a stated size of 3
  // contradicts the fields.
  broken.fix.recordSize = 3;
  WritePxTable("BROKEN.DB", broken);
  static const struct {
    const char* name;
    PXCODE code;
  } cases[] = {{"MISSING", PXERR_TABLENOTFOUND}, {"BROKEN", PXERR_TABLECORRUPTED},
               {"", PXERR_INVALIDTABLENAME},     {"TOO_LONG_NAME", PXERR_INVALIDTABLENAME}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = c.name;
    // Starts as a non-null junk pointer, so the null test below proves that a refusal clears it.
    RD* rd = reinterpret_cast<RD*>(&rd);
    EXPECT_EQ(Check(name, &rd), 0);
    EXPECT_EQ(PX_ERROR_CODE, c.code);
    EXPECT_EQ(rd, nullptr);
  }
  RD* rd = nullptr;
  PX_ERROR_CODE = 0;
  EXPECT_EQ(Caught([&] { EXPECT_EQ(CKTBLOP(nullptr, full_.data(), &rd, LOCK_OPEN, 0, 0), 0); }), 0);
  EXPECT_EQ(PX_ERROR_CODE, PXERR_INVALIDTABLENAME);
}

TEST_F(TblCheckTest, AnEncipheredTableNeedsItsPasswordAndStaysLoaded) {
  PxTableSpec secret = Customer();
  secret.fix.encryption = 0x00001234;
  WritePxTable("CUSTOMER.DB", secret);
  std::string name = "CUSTOMER";
  RD* rd = nullptr;
  // The second refusal must find the descriptor that the first one loaded, not add another to the
  // chain.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_EQ(Check(name, &rd), 0);
    EXPECT_EQ(PX_ERROR_CODE, PXERR_NORIGHTS);
    ASSERT_NE(ISAMRDCHAIN, nullptr) << "the descriptor went away";
    EXPECT_EQ(ISAMRDCHAIN->nextRd, nullptr) << "loaded twice";
  }
  // An entry whose lower half matches a code with a zero upper half.
  PASSTAB[0] = 0x77770000u;
  PASSTAB[1] = 0xABCD1234u;
  PASSX = 2;
  ASSERT_EQ(Check(name, &rd), 1);
  EXPECT_EQ(rightsLevel(rd), FULLRIGHTSLEVEL);
  EXPECT_EQ(rightsMask(rd), FULLRIGHTSMASK);

  // A code with a zero upper half matches on its lower half alone: 0x00001234 finds 0xABCD1234.
  // 0x11111234 has an upper half of its own, so it must match in full and fails.
  static const struct {
    std::uint32_t code;
    std::int16_t in;
  } lookups[] = {{0xABCD1234u, 1}, {0x00001234u, 1}, {0x77770000u, 1}, {0x11111234u, 0}, {0x00005678u, 0}};
  for (const auto& c : lookups) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(INPASSTAB(c.code), c.in);
  }
}

TEST_F(TblCheckTest, RightsBelowFullAreRefused) {
  WritePxTable("CUSTOMER.DB", Customer());
  std::string name = "CUSTOMER";
  RD* rd = nullptr;
  ASSERT_EQ(Check(name, &rd), 1);
  setRightsLevel(rd, 7);
  EXPECT_EQ(Check(name, &rd), 0);
  EXPECT_EQ(PX_ERROR_CODE, PXERR_NORIGHTS);
}

TEST_F(TblCheckTest, WriteProtectionIsCheckedOnlyWhenAsked) {
  PxTableSpec locked = Customer();
  locked.fix.writeProtected = 1;
  WritePxTable("CUSTOMER.DB", locked);
  std::array<char, NAMEBUFSIZE> buf{};
  std::strcpy(buf.data(), "CUSTOMER");
  RD* rd = nullptr;
  std::int16_t ok = 0;
  ASSERT_EQ(Caught([&] { ok = CKTBLOP(buf.data(), full_.data(), &rd, LOCK_OPEN, 0, 0); }), 0);
  EXPECT_EQ(ok, 1);
  // Same table and name as before; the fifth argument alone turns from 0 to 1 and asks for the
  // write-protect check.
  ASSERT_EQ(Caught([&] { ok = CKTBLOP(buf.data(), full_.data(), &rd, LOCK_OPEN, 1, 0); }), 0);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(PX_ERROR_CODE, PXERR_WRITEPROTECTED);
  ASSERT_NE(ISAMRDCHAIN, nullptr);
  PX_ERROR_CODE = 0;
  EXPECT_EQ(NOTWRITEPROTECTED(ISAMRDCHAIN), 0);
  EXPECT_EQ(PX_ERROR_CODE, PXERR_WRITEPROTECTED);
}

TEST_F(TblCheckTest, OpenHandlesAreFoundByNameAndIndexId) {
  WritePxTable("CUSTOMER.DB", Customer());
  WritePxTable("OTHER.DB", Customer());
  ASSERT_EQ(Open("OTHER"), 1);
  ASSERT_EQ(Open("CUSTOMER"), 2);
  ASSERT_EQ(Open("customer"), 3);
  // Handles 2 and 3 share one table, so a different index id is what tells them apart. The current
  // slot is then moved to OTHER so that it favours neither.
  HANDLEPTR(1)->indexId = 2;
  CURRBHNDL = 0;
  static const struct {
    const char* name;
    std::int16_t indexId;
    TABLEHANDLE found;
  } cases[] = {{"customer", 0, 3}, {"CUSTOMER", 2, 2}, {"Customer", ANYINDEXID, 2},
               {"other", 0, 1},    {"customer", 5, 0},     {"MISSING", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FINDSXMHANDLE(c.name, c.indexId), c.found);
  }
  // The current slot is asked first.
  CURRBHNDL = 2;
  // Slot 2 is handle 3; with slot 0 current the same search gave 2, the first match in the list.
  EXPECT_EQ(FINDSXMHANDLE("CUSTOMER", ANYINDEXID), 3);
  EXPECT_EQ(GETOPENRD("customer"), RDOFHANDLE(2));
  EXPECT_EQ(GETOPENRD("missing"), nullptr);

  PX_ERROR_CODE = 0;
  EXPECT_EQ(FINDSXMHANDLE("bad*name", 0), 0);
  EXPECT_EQ(PX_ERROR_CODE, PXERR_INVALIDTABLENAME);

  // An exclusive check refuses a table that a handle has open.
  std::string name = "CUSTOMER";
  RD* rd = nullptr;
  EXPECT_EQ(Check(name, &rd, LOCK_EXCLUSIVE), 0);
  EXPECT_EQ(PX_ERROR_CODE, PXERR_TABLEBUSY);
  name = "CUSTOMER";
  EXPECT_EQ(Check(name, &rd, LOCK_OPEN), 1);
}

}  // namespace
