// Error texts, raising, and the exception stack.
#include <cstring>
#include <map>
#include <new>
#include <string>

#include "tests/engine/core/coretest.h"

namespace {

using ErrorsTest = CoreTest;

// Walks a range wider than the codes in use, so that both a wrong text and a text for a code that
// should have none are caught.
TEST_F(ErrorsTest, EveryCodeHasItsTextAndTheRestAreUndefined) {
  static const std::map<int, std::string> defined = {
      {0, "No error"},
      {1, "Drive not ready"},
      {2, "Directory not found"},
      {3, "File is busy"},
      {4, "File is locked"},
      {5, "Could not find file"},
      {6, "Table is corrupted"},
      {7, "Primary index is corrupted"},
      {8, "Primary index is out of date"},
      {9, "Record is locked"},
      {10, "Sharing violation"},
      {11, "Sharing violation"},
      {12, "No access to directory"},
      {13, "Sort for index different from table"},
      {14, "Single user but directory is shared"},
      {15, "Multiple network control files found"},
      {21, "Insufficient password rights"},
      {22, "Table is write protected"},
      {30, "Data type mismatch"},
      {31, "Argument is out of range"},
      {33, "Invalid argument"},
      {40, "Not enough memory to complete operation"},
      {41, "Not enough disk space to complete operation"},
      {50, "Another user deleted record"},
      {70, "No more file handles available"},
      {72, "No more table handles available"},
      {73, "Invalid date given"},
      {74, "Invalid field name"},
      {75, "Invalid field handle"},
      {76, "Invalid table handle"},
      {78, "Engine not initialized"},
      {79, "Previous fatal error; cannot proceed"},
      {81, "Table structures are different"},
      {82, "Engine already initialized"},
      {83, "Unable to perform operation on open table"},
      {86, "No more temporary names available"},
      {89, "Record was not found"},
      {94, "Table IS indexed"},
      {95, "Table is NOT indexed "},
      {96, "Secondary index is out of date"},
      {97, "Key violation"},
      {98, "Could not login on network"},
      {99, "Table name is invalid"},
      {101, "End of table"},
      {102, "Start of table"},
      {103, "No more record handles available"},
      {104, "Invalid record handle"},
      {105, "Operation on empty table"},
      {106, "Invalid lock code"},
      {107, "Engine not initialized with PXNetInit"},
      {108, "Invalid file name"},
      {109, "Invalid unlock"},
      {110, "Invalid lock handle"},
      {111, "Too many locks on table"},
      {112, "Invalid sort order table"},
      {113, "Invalid net type"},
      {114, "Invalid directory name"},
      {115, "Too many passwords specified"},
      {116, "Invalid password"},
      {117, "Buffer is too small for result"},
      {118, "Table is busy"},
      {119, "Table is locked"},
      {120, "Table was not found"},
      {121, "Secondary index was not found"},
      {122, "Secondary index is corrupted"},
      {123, "Secondary index already open"},
      {124, "Disk is write protected"},
      {125, "Record too big for index"},
      {126, "General hardware error"},
      {127, "Not enough stack space to complete operation"},
      {128, "Table is full"},
      {129, "Not enough swap buffer space to complete operation"},
      {130, "Table is SQL replica"},
      {131, "Too many clients for the Engine DLL"},
      {132, "Exceeds limits specified in WIN.INI"},
      {133, "No more slots for file handle remapping"},
      {134, "Can't share the network control file -- is SHARE.EXE loaded?"},
      {135, "Don't run Engine in Windows real mode"},
      {136, "Can't modify table open on non-maintained secondary index"},
  };
  // A map silently keeps the first of two equal keys, so the count reveals a code entered twice.
  EXPECT_EQ(defined.size(), 79u);
  for (int code = -300; code <= 400; ++code) {
    // These are the internal errors, whose text is built from the number; the next test covers
    // them.
    if (code >= 200 && code <= 250) continue;
    SCOPED_TRACE(code);
    auto it = defined.find(code);
    EXPECT_STREQ(PXERRMSG(static_cast<PXCODE>(code)),
                 it == defined.end() ? "Undefined errorcode" : it->second.c_str());
  }
  // The two ends of the 16-bit range must also come out as undefined and not be used as an index.
  for (PXCODE code : {INT16_MIN, INT16_MAX}) EXPECT_STREQ(PXERRMSG(code), "Undefined errorcode");
  // Code 16 lies in a gap between defined codes, and the map marks such a gap with -1.
  EXPECT_EQ(ERRMAP[16], -1);
  // The text for 95 ends in a blank that belongs to it. Length minus one points at that last
  // character.
  EXPECT_STREQ(PXERRMSG(PXERR_TABLENOTINDEXED) + std::strlen(PXERRMSG(95)) - 1, " ");
}

// The pointer returned for an internal error is INTERROR itself, so the next such text overwrites
// it. A caller that wants to keep the text must copy it first.
TEST_F(ErrorsTest, InternalErrorTextsShareOneBuffer) {
  const std::string head = std::string("Internal error no :") + "      ";
  EXPECT_EQ(std::string(PXERRMSG(200)), head + "200");
  const char* first = PXERRMSG(234);
  EXPECT_EQ(std::string(first), head + "234");
  const char* second = PXERRMSG(250);
  // Compares the addresses, not the texts.
  EXPECT_EQ(first, second);
  EXPECT_EQ(std::string(first), head + "250");
  EXPECT_EQ(first, INTERROR.data());
  // An ordinary code in between does not touch the shared buffer.
  EXPECT_STREQ(PXERRMSG(6), "Table is corrupted");
  EXPECT_EQ(std::string(INTERROR.data()), head + "250");
}

// Recording leaves EXVECTOR at 0, so nothing is pending and no catch point is needed, unlike with
// PXERROR.
TEST_F(ErrorsTest, SetPxErrorRecordsWithoutUnwinding) {
  EXPECT_EQ(SETPXERROR(PXERR_INVALIDTABLEHANDLE), 0);
  EXPECT_EQ(PX_ERROR_CODE, 76);
  EXPECT_EQ(EXVECTOR, 0);
}

// The inner body raises and lands on the inner catch point. That one then pops itself and raises
// again from its handler, which lands on the outer one. The trail "ab" shows that both stages ran,
// once each and in this order.
TEST_F(ErrorsTest, EngineErrorUnwindsToTheInnermostCatchPoint) {
  std::string trail;
  CATCHPOINT outer{};
  PUSHEX(&outer);
  std::int16_t outerGot = EXTRY(outer, [&] {
    CATCHPOINT inner{};
    PUSHEX(&inner);
    std::int16_t innerGot = EXTRY(inner, [&] {
      std::string held = "destroyed on the way";  // must be released by the unwind
      trail += "a";
      PXERROR(PXERR_OUTOFMEMORY);
    });
    EXPECT_EQ(innerGot, EX_ENGINE);
    EXPECT_EQ(STACKX, 2);  // the entry stays for the catch point to pop
    // Without this pop the second raise would aim at the inner entry, which is still on top, and
    // not at the outer one.
    POPEX();
    trail += "b";
    // POPEX removes only the entry. The pending bit is cleared separately here, while
    // POPANDRESETCURREX at the end does both.
    RESETEX(EX_ENGINE);
    PXERROR(PXERR_TABLECORRUPTED);  // now the outer one is on top
  });
  EXPECT_EQ(outerGot, EX_ENGINE);
  EXPECT_EQ(PX_ERROR_CODE, 6);
  EXPECT_EQ(trail, "ab");
  POPANDRESETCURREX();
  EXPECT_EQ(STACKX, 0);
  EXPECT_EQ(EXVECTOR, 0);
}

// A C++ allocation failure takes the same road as an engine error: it arrives as EX_ENGINE with
// code 40, and nothing stays pending afterwards.
TEST_F(ErrorsTest, HostAllocationFailureArrivesAsOutOfMemory) {
  EXPECT_EQ(Caught([] {
              std::string name = "kept";
              throw std::bad_alloc();
            }),
            EX_ENGINE);
  EXPECT_EQ(PX_ERROR_CODE, 40);
  EXPECT_EQ(EXVECTOR, 0);
}

// Bit n of the vector stands for exception n, and the lowest set bit from 1 to 7 wins: bits 6 and
// 7 together give 6. EXNOTLOWDISK looks at that winner only, so with 4 and 7 pending it answers 0
// although 7 is waiting.
TEST_F(ErrorsTest, PollReportsTheLowestPendingException) {
  static const struct {
    std::uint16_t vector;
    std::int16_t poll;
    std::int16_t notLowDisk;
  } cases[] = {
      {0, 0, 0},
      {1u << 7, 7, 7},
      {(1u << 7) | (1u << 6), 6, 6},
      {(1u << 4) | (1u << 7), 4, 0},  // low disk is no reason to stop a search
      {(1u << 1) | (1u << 4), 1, 1},
      {1u << 0, 0, 0},                // bits outside 1 to 7 are never examined
      {1u << 9, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vector);
    EXVECTOR = c.vector;
    EXPECT_EQ(POLLEX(), c.poll);
    EXPECT_EQ(EXNOTLOWDISK(), c.notLowDisk);
  }
  // The last case left bit 9 set, so the vector is cleared before the next steps.
  EXVECTOR = 0;
  CHECKEX();  // nothing pending: returns even with an empty stack
  SETEX(6);
  SETEX(7);
  CATCHPOINT cp{};
  PUSHEX(&cp);
  POPANDRESETCURREX();  // clears only the lowest, 6
  EXPECT_EQ(EXVECTOR, 1u << 7);
  EXPECT_EQ(STACKX, 0);
  POPEX();  // at 0: nothing
  EXPECT_EQ(STACKX, 0);
}

TEST_F(ErrorsTest, TenCatchPointsFitAndAnEleventhStopsTheProgram) {
  CATCHPOINT cps[EXSTACKSIZE] = {};
  // The stack holds pointers to the catch points, not copies, so each must stay alive until its
  // entry is popped.
  for (CATCHPOINT& cp : cps) PUSHEX(&cp);
  EXPECT_EQ(STACKX, 10);
  EXPECT_EQ(EXSTACK[9], &cps[9]);
  // The eleventh is internal error 234, which cannot take the halting
  // path (that needs an entry itself): the program stops.
  CATCHPOINT extra{};
  // The statement of a death test runs in a child process. The parent's stack still holds ten
  // entries, which the loop below takes off.
  EXPECT_DEATH(PUSHEX(&extra), "");
  for (int i = 0; i < EXSTACKSIZE; ++i) POPEX();
  EXPECT_EQ(STACKX, 0);
}

TEST_F(ErrorsTest, RaisingWithAnEmptyStackStopsTheProgram) {
  ISAM_STATE = ISAM_RUNNING;
  EXPECT_DEATH(PXERROR(PXERR_OUTOFMEMORY), "");
  // A depth of 0 makes POPEX do nothing, but a negative one means a damaged stack and stops the
  // program.
  STACKX = -1;
  EXPECT_DEATH(POPEX(), "");
  // Only the child process died; the parent still has the -1 and must restore the depth itself.
  STACKX = 0;
}

TEST_F(ErrorsTest, InternalErrorHaltsAndRunsTheShutDownOnce) {
  // The hook is a plain function pointer, so its lambda cannot capture locals and reports through
  // statics. They are set again below in case the test runs more than once in a process.
  static int exits = 0;
  static std::int16_t exitFlag = -1;
  exits = 0;
  UPCALL_EXITISAMSTATE = [](std::int16_t flag) -> PXCODE {
    ++exits;
    exitFlag = flag;
    return PX_ERROR_CODE;
  };
  ISAM_STATE = ISAM_RUNNING;
  // The number goes into both error globals, the file name into ERRFILE, and the shut-down hook
  // runs with flag 1 before the unwind.
  EXPECT_EQ(Caught([] { INTERNFERR("c:\\data\\cust.db", 203); }), EX_INTERNAL);
  EXPECT_EQ(ISAM_STATE, ISAM_HALTED);
  EXPECT_EQ(PX_ERROR_CODE, 203);
  EXPECT_EQ(HW_ERROR_CODE, 203);
  EXPECT_STREQ(ERRFILE.data(), "c:\\data\\cust.db");
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(exitFlag, 1);
  // A second internal error changes nothing, but still unwinds.
  EXPECT_EQ(Caught([] { INTERNERR(216); }), EX_INTERNAL);
  EXPECT_EQ(HW_ERROR_CODE, 203);
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(STACKX, 0);
}

TEST_F(ErrorsTest, InternalErrorClosesTheCursorOfATableBeingOpened) {
  static RCB* closed = nullptr;
  static std::string sequence;
  closed = nullptr;
  sequence.clear();
  alignas(8) static unsigned char cursor[16];
  // The bytes only lend a distinct address for a cursor; the hook compares the pointer and never
  // reads through it.
  ADDTBLRCB = reinterpret_cast<RCB*>(cursor);
  UPCALL_RCLOSE = [](RCB* c) { closed = c; };
  PTR_ENDLOCKSEQ = [](const char* label) -> std::int16_t {
    sequence = label;
    return 0;
  };
  ISAM_STATE = ISAM_RUNNING;
  // INTERR returns to its caller where INTERNERR unwinds, so no Caught is needed.
  INTERR(129);
  EXPECT_EQ(closed, reinterpret_cast<RCB*>(cursor));
  EXPECT_EQ(sequence, "addtbl");
  EXPECT_EQ(ADDTBLRCB, nullptr);  // the open's own clean-up cannot close it twice
  EXPECT_EQ(STACKX, 0);
}

TEST_F(ErrorsTest, AnErrorInTheShutDownLandsOnInterrsOwnCatchPoint) {
  // PXERROR does not come back, so the lambda needs no return value.
  UPCALL_EXITISAMSTATE = [](std::int16_t) -> PXCODE { PXERROR(PXERR_OUTOFMEMORY); };
  ISAM_STATE = ISAM_RUNNING;
  CATCHPOINT frame{};
  PUSHEX(&frame);
  INTERR(236);  // returns: the raise inside did not reach `frame`
  // INTERR has taken its own entry off again, and only `frame` is left.
  EXPECT_EQ(STACKX, 1);
  EXPECT_EQ(ISAM_STATE, ISAM_HALTED);
  // The raise inside the shut-down overwrites this global with 40, while HW_ERROR_CODE keeps the
  // original 236. The two therefore differ here, unlike after an undisturbed halt.
  EXPECT_EQ(PX_ERROR_CODE, 40);
  EXPECT_EQ(HW_ERROR_CODE, 236);      // what the call will return
  EXPECT_EQ(EXVECTOR, 1u << EX_ENGINE);  // left pending for the public frame to clear
  POPANDRESETCURREX();
}

}  // namespace
