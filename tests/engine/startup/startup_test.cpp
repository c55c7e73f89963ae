// Engine start-up and shut-down, the settings, and the load of a sort-order
// image.
#include "engine/startup/startup.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "engine/catalogue/chains.h"
#include "engine/catalogue/charorder.h"
#include "engine/tables/handles.h"
#include "engine/catalogue/rcb.h"
#include "engine/core/settings.h"
#include "engine/core/upcalls.h"
#include "engine/records/recbuf.h"
#include "engine/storage/blockpool.h"
#include "tests/engine/core/enginetest.h"
#include "tests/support/pxwriter.h"

namespace {

// The zeros matter: a refused PXGETDEFAULTS can be seen to store nothing when a field still reads
// 0.
struct Defaults {
  PXINT16 swap = 0, tables = 0, recBufs = 0, locks = 0, files = 0;
  char* sort = nullptr;
};

// A failed read is recorded but does not stop the test, so the caller then compares the zeros the
// struct started with.
Defaults Current() {
  Defaults d;
  EXPECT_EQ(PXGETDEFAULTS(&d.swap, &d.tables, &d.recBufs, &d.locks, &d.files, &d.sort), 0);
  return d;
}

// A sort-order image: the name between double quotes in the text part,
// then the 1280-byte table with every byte numbered from 1.
std::array<char, SORTIMAGESIZE> SortImage(const std::string& text) {
  // Zero filled, so the text part ends in zero bytes after the name. The text is copied without a
  // length check and has to fit before SORTIMAGETABLE, or the table bytes written next would cover
  // its end.
  std::array<char, SORTIMAGESIZE> image{};
  std::memcpy(image.data(), text.data(), text.size());
  // Values run 1 to 250 and start again, so no table byte is 0. As 250 does not divide 256, pieces
  // 256 bytes apart differ: byte 0 is 1, byte 256 is 7.
  for (std::size_t i = 0; i < 1280; ++i) image[SORTIMAGETABLE + i] = static_cast<char>(1 + i % 250);
  return image;
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetEngine(); }
  void TearDown() override {
    // Only a running engine is shut down, since PXEXIT reports an error in the other states. This
    // also covers a test that an ASSERT ended early.
    if (ISAM_STATE == ISAM_RUNNING) PXEXIT();
    ResetEngine();
  }
  TestDir dir;
};

// Also the check that a refused call changed nothing, so it has to cover all six settings.
void ExpectInitialDefaults() {
  Defaults d = Current();
  EXPECT_EQ(d.swap, 32);
  EXPECT_EQ(d.tables, 5);
  EXPECT_EQ(d.recBufs, 10);
  EXPECT_EQ(d.locks, 32);
  EXPECT_EQ(d.files, 10);
  EXPECT_EQ(d.sort, NOSORTTABLE());
}

TEST_F(StartupTest, DefaultsBeforeAnyChange) { ExpectInitialDefaults(); }

// A missing place for any one setting is refused before anything is
// stored, as every call refuses a missing output.
TEST_F(StartupTest, GetDefaultsWithAMissingPlaceStoresNothing) {
  // Passes 0 to 4 withhold one number's place each, pass 5 the sort table's.
  for (int missing = 0; missing < 6; ++missing) {
    SCOPED_TRACE(missing);
    // No setting defaults to -1, so any store would show.
    PXINT16 n[5] = {-1, -1, -1, -1, -1};
    char* sort = nullptr;
    PXINT16* places[5];
    for (int i = 0; i < 5; ++i) places[i] = i == missing ? nullptr : &n[i];
    EXPECT_EQ(PXGETDEFAULTS(places[0], places[1], places[2], places[3], places[4], missing == 5 ? nullptr : &sort),
              PXERR_INVALIDARG);
    for (PXINT16 v : n) EXPECT_EQ(v, -1);
    EXPECT_EQ(sort, nullptr);
  }
  ExpectInitialDefaults();
}

TEST_F(StartupTest, SetDefaultsStoresAllOrNothing) {
  // Only its address is compared here; the engine is never started with it, so it needs no table
  // part.
  char image[SORTIMAGESIZE] = "\"intl\"";
  // Most rows put good values ahead of the bad one. A call that stored as it checked would leave
  // swap at 8 instead of 32.
  static const struct {
    const char* what;
    PXINT16 swap, tables, recBufs, locks, files;
    PXCODE code;
  } cases[] = {
      {"swap 6", 6, 0, 0, 0, 0, PXERR_OUTOFRANGE},
      {"swap 6 before good numbers", 6, 3, 3, 3, 3, PXERR_OUTOFRANGE},
      {"swap 257", 257, 0, 0, 0, 0, PXERR_OUTOFRANGE},
      {"negative swap", -8, 0, 0, 0, 0, PXERR_OUTOFRANGE},
      {"65 tables", 8, 65, 0, 0, 0, PXERR_OUTOFRANGE},
      {"129 buffers", 8, 0, 129, 0, 0, PXERR_OUTOFRANGE},
      {"129 locks", 8, 0, 0, 129, 0, PXERR_OUTOFRANGE},
      {"1 file", 8, 1, 1, 1, 1, PXERR_OUTOFRANGE},
      {"256 files", 8, 0, 0, 0, 256, PXERR_OUTOFRANGE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts from the initial values, so a wrong store in one cannot fail the next.
    RESETDEFAULTS();
    EXPECT_EQ(PXSETDEFAULTS(c.swap, c.tables, c.recBufs, c.locks, c.files, image), c.code);
    ExpectInitialDefaults();
  }
  RESETDEFAULTS();
  // 64, 1, 128 and 2 are accepted while 65 tables, 129 locks and 1 file are refused above. Swap 10
  // is binary 1010, which becomes 8.
  ASSERT_EQ(PXSETDEFAULTS(10, 64, 1, 128, 2, image), 0);
  Defaults d = Current();
  EXPECT_EQ(d.swap, 8);  // two low bits cleared
  EXPECT_EQ(d.tables, 64);
  EXPECT_EQ(d.recBufs, 1);
  EXPECT_EQ(d.locks, 128);
  EXPECT_EQ(d.files, 2);
  EXPECT_EQ(d.sort, image);
  // Zeros keep every number; the all-ones pointer means no sort table.
  ASSERT_EQ(PXSETDEFAULTS(0, 0, 0, 0, 0, NOSORTTABLE()), 0);
  d = Current();
  EXPECT_EQ(d.swap, 8);
  EXPECT_EQ(d.tables, 64);
  // Stored as null but reported as the all-ones pointer, so what a caller reads can be passed back
  // unchanged.
  EXPECT_EQ(DEFSORTTABLE, nullptr);
  EXPECT_EQ(d.sort, NOSORTTABLE());
}

TEST_F(StartupTest, StartTwiceAndExitWhenNotRunning) {
  EXPECT_EQ(PXEXIT(), PXERR_NOTINITIALIZED);
  ASSERT_EQ(PXINIT(), 0);
  // Kept to show that the refused second start did not build the list again.
  TBUF* list = FHNDLLIST;
  EXPECT_EQ(PXINIT(), PXERR_ALREADYINITIALIZED);
  EXPECT_EQ(FHNDLLIST, list);
  EXPECT_EQ(ISAM_STATE, ISAM_RUNNING);
  EXPECT_EQ(NET_STATE, 1);
  EXPECT_EQ(PXEXIT(), 0);
  EXPECT_EQ(ISAM_STATE, ISAM_NOTSTARTED);
  EXPECT_EQ(NET_STATE, 0);
  EXPECT_EQ(PXEXIT(), PXERR_NOTINITIALIZED);
}

TEST_F(StartupTest, StartUpBuildsEveryListFromTheSettings) {
  // The four nonzero numbers differ from the defaults 32, 5, 10 and 10, so the values checked
  // below can only come from this call.
  ASSERT_EQ(PXSETDEFAULTS(16, 2, 3, 0, 4, nullptr), 0);
  ASSERT_EQ(PXINIT(), 0);
  EXPECT_EQ(MAXTABLES, 2);
  EXPECT_EQ(MAXRECBUFS, 3);
  EXPECT_EQ(NUMSLOTS, 16);
  EXPECT_EQ(AVAILHANDLES, 4);
  EXPECT_NE(FHNDLLIST, nullptr);
  EXPECT_NE(RECBUFLIST, nullptr);
  EXPECT_NE(SWAPBUF, nullptr);
  // The lower layers' ways up are in place without any other call.
  EXPECT_NE(UPCALL_REALNAME, nullptr);
  EXPECT_NE(UPCALL_CLOSEALL, nullptr);
  EXPECT_NE(UPCALL_RCLOSE, nullptr);
  EXPECT_NE(UPCALL_AREASYNC, nullptr);
  EXPECT_NE(UPCALL_EXITISAMSTATE, nullptr);
  EXPECT_NE(UPCALL_XDPT, nullptr);
  EXPECT_NE(UPCALL_SXCURSORRESTORE, nullptr);
  EXPECT_NE(UPCALL_ADJSXRCB, nullptr);
  EXPECT_NE(UPCALL_OPENINDEX, nullptr);
  EXPECT_EQ(INSTINTHANDLERS, 0);
  ASSERT_EQ(PXEXIT(), 0);
  EXPECT_EQ(FHNDLLIST, nullptr);
  EXPECT_EQ(RECBUFLIST, nullptr);
  EXPECT_EQ(SWAPBUF, nullptr);
}

TEST_F(StartupTest, SettingsCallsAfterAHalt) {
  ASSERT_EQ(PXINIT(), 0);
  // Control returns here after the fatal error, so the remaining calls run in the halted state.
  INTERR(236);
  ASSERT_EQ(ISAM_STATE, ISAM_HALTED);
  EXPECT_EQ(FHNDLLIST, nullptr);  // the halt released everything
  EXPECT_EQ(SWAPBUF, nullptr);
  Defaults d;
  EXPECT_EQ(PXGETDEFAULTS(&d.swap, &d.tables, &d.recBufs, &d.locks, &d.files, &d.sort), PXERR_PREVIOUSFATAL);
  EXPECT_EQ(d.swap, 0);
  EXPECT_EQ(PXSETDEFAULTS(16, 0, 0, 0, 0, nullptr), PXERR_PREVIOUSFATAL);
  EXPECT_EQ(DEFSWAPSIZE, 32);
  EXPECT_EQ(PXEXIT(), PXERR_PREVIOUSFATAL);
  // Unlike the other settings this one is accepted after a halt. It changes both the default and
  // the value in use, and the start below keeps it.
  EXPECT_EQ(PXSETHWHANDLER(0), 0);
  EXPECT_EQ(DEFHWHANDLER, 0);
  EXPECT_EQ(HWHANDLER, 0);
  // A new start begins afresh.
  EXPECT_EQ(PXINIT(), 0);
  EXPECT_EQ(ISAM_STATE, ISAM_RUNNING);
  EXPECT_EQ(HWHANDLER, 0);
}

TEST_F(StartupTest, SortOrderImages) {
  // The expected signature is the sum of the name's character codes, so "intl" gives 105 + 110 +
  // 116 + 108 = 439. The lower-case names ascii and asciiplus give 0, but "ASCII" is summed. Text
  // outside the quotes is ignored; ten characters are accepted and eleven refused.
  static const struct {
    const char* text;
    PXCODE code;
    std::uint16_t sig;
  } cases[] = {
      {"Sort order \"ascii\"", 0, 0},
      {"\"asciiplus\"", 0, 0},
      {"\"ASCII\"", 0, 'A' * 1 + 'S' + 'C' + 'I' + 'I'},
      {"x\"intl\"y", 0, 'i' + 'n' + 't' + 'l'},
      {"\"abcdefghij\"", 0, 'a' + 'b' + 'c' + 'd' + 'e' + 'f' + 'g' + 'h' + 'i' + 'j'},
      {"\"\"", 0, 0},
      {"\"abcdefghijk\"", PXERR_INVALIDSORTORDER, 0},
      {"no quotes", PXERR_INVALIDSORTORDER, 0},
      {"one \"quote", PXERR_INVALIDSORTORDER, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto image = SortImage(c.text);
    // The setting holds the image's address, so the image has to live until PXINIT has read it.
    ASSERT_EQ(PXSETDEFAULTS(0, 0, 0, 0, 0, image.data()), 0);
    ASSERT_EQ(PXINIT(), c.code);
    // A refused start leaves nothing running, so this pass skips PXEXIT and the next can start at
    // once.
    if (c.code != 0) {
      EXPECT_EQ(ISAM_STATE, ISAM_NOTSTARTED);
      EXPECT_EQ(TABLESORT, 0);
      EXPECT_EQ(FHNDLLIST, nullptr);
      continue;
    }
    EXPECT_EQ(TABLESORT, 1);
    EXPECT_EQ(SORTSIG, c.sig);
    ASSERT_NE(TOTAL, nullptr);
    EXPECT_EQ(std::memcmp(TOTAL, image.data() + SORTIMAGETABLE, 1280), 0);
    // All three point into the one 1280-byte copy, at 256, 768 and 1024, so they are valid only as
    // long as TOTAL is.
    EXPECT_EQ(ALFORD, TOTAL + 256);
    EXPECT_EQ(ALFUPPER, TOTAL + 768);
    EXPECT_EQ(ALFLOWER, TOTAL + 1024);
    // Without this the next pass's PXINIT would be refused as already initialized.
    ASSERT_EQ(PXEXIT(), 0);
    EXPECT_EQ(TABLESORT, 0);
    EXPECT_EQ(TOTAL, nullptr);
  }
}

}  // namespace
