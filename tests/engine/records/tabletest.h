// Test support for the layers that work on open tables: an engine brought
// up the way start-up brings it up (state, limits, the handle list, the
// record-buffer lists, the block pool, the upcalls), and a handle entry
// built the way table open builds one: the descriptor found or loaded, the
// cursor opened and placed on record 1, the entry filled. Taken down again
// after each test, with a check that nothing was left open.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "engine/catalogue/chains.h"
#include "engine/catalogue/charorder.h"
#include "engine/tables/descriptor.h"
#include "engine/tables/handles.h"
#include "engine/catalogue/names.h"
#include "engine/catalogue/rcb.h"
#include "engine/catalogue/rdquery.h"
#include "engine/core/memory.h"
#include "engine/core/oslayer.h"
#include "engine/core/upcalls.h"
#include "engine/records/cursor.h"
#include "engine/records/cursorsave.h"
#include "engine/records/recbuf.h"
#include "engine/storage/blockpool.h"
#include "engine/storage/rd.h"
#include "tests/engine/core/coretest.h"
#include "tests/support/pxwriter.h"
#include "tests/support/testdir.h"

class TableTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    ResetTables();
    OSINIT(20);
    MAXTABLES = 5;
    MAXRECBUFS = 10;
    UPCALL_CLOSEALL = CLOSEALL;
    UPCALL_REALNAME = REALNAME;
    UPCALL_RCLOSE = RCLOSE;
    ASSERT_EQ(Caught([] {
                SWAPINIT(32);
                FHNDLLIST = static_cast<TBUF*>(CALLOC1(static_cast<std::uint16_t>(MAXTABLES), sizeof(TBUF)));
                RLISTINIT();
              }),
              0);
    ISAM_STATE = ISAM_RUNNING;
  }
  void TearDown() override {
    for (std::int16_t s = 0; s < MAXTABLES; ++s)
      if (FHNDLLIST[s].rd != nullptr) Close(static_cast<TABLEHANDLE>(s + 1));
    EXPECT_EQ(ISAMRCBCHAIN, nullptr) << "a cursor was left open";
    EXPECT_EQ(Caught([] { RFORGALL(); }), 0);
    RLISTEXIT();
    FREE1ANDNULL(&FHNDLLIST);
    SWAPFREE();
    EXPECT_EQ(AVAILHANDLES, 20) << "a DOS handle was left open";
    ResetTables();
    CoreTest::TearDown();
  }
  static void ResetTables() {
    ISAMRDCHAIN = nullptr;
    ISAMRCBCHAIN = nullptr;
    REGFINDCODE = 0;
    SORTSIG = 0;
    MINSLOTS = 0;
    CURRRD = nullptr;
    CURRRCB = nullptr;
    CURRTBUF = nullptr;
    CURRBHNDL = 0;
    CURRSXFLD = 0;
    CURRSXRCB = nullptr;
  }

  // Opens the table into the first free slot as the table open does, and
  // returns its handle; 0 (with the load's reason in REGFINDCODE) when the
  // descriptor cannot be had or no slot is free.
  TABLEHANDLE Open(const char* name) {
    TABLEHANDLE th = 0;
    EXPECT_EQ(Caught([&] { th = OpenEntry(name); }), 0);
    return th;
  }
  void Close(TABLEHANDLE th) {
    auto slot = static_cast<std::int16_t>(th - 1);
    TBUF* entry = HANDLEPTR(slot);
    RD* rd = entry->rd;
    RCLOSE(entry->rcb);
    FREE1(entry->fullName);
    FREE1(entry->sxBits);
    *entry = TBUF{};
    EXPECT_EQ(Caught([&] { RSAVE(rd); }), 0);
    RECTBLCLOSE(th);
  }
  // The table's cursor.
  RCB* Cursor(TABLEHANDLE th) { return RCBOFHANDLE(static_cast<std::int16_t>(th - 1)); }

  TestDir dir_;

 private:
  TABLEHANDLE OpenEntry(const char* name) {
    std::array<char, NAMEBUFSIZE> full{};
    if (VALTBLNAME(name, full.data()) == 0) return 0;
    RD* rd = RFIND(full.data());
    if (rd == nullptr) return 0;
    std::int16_t slot = 0;
    while (slot < MAXTABLES && FHNDLLIST[slot].rd != nullptr) ++slot;
    if (slot == MAXTABLES) return 0;
    CURRRD = rd;
    CURRBHNDL = slot;
    RCB* cursor = ROPEN(rd);
    DTOFIRST(cursor);
    if (ISINDEXED(rd) != 0) SXCURSORSAVE(cursor);
    CURRRCB = cursor;
    TBUF* entry = HANDLEPTR(slot);
    *entry = TBUF{};
    entry->rd = rd;
    entry->rcb = cursor;
    entry->sxBits = SXALLOC(numFields(rd));
    entry->fullName = static_cast<char*>(CALLOC1(TBUFNAMESIZE, 1));
    std::memcpy(entry->fullName, full.data(), std::min<std::size_t>(std::strlen(full.data()), TBUFNAMESIZE - 1));
    return static_cast<TABLEHANDLE>(slot + 1);
  }
};
