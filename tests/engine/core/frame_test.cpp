// The call frame: entry checks, exit, internal errors halting the engine,
// critical errors noticed at the exit, and the record-level frame.
#include "engine/core/frame.h"

#include <array>
#include <string>

#include "engine/core/oslayer.h"
#include "tests/engine/core/coretest.h"

namespace {

using FrameTest = CoreTest;

// The frame refuses work by state before it runs anything. Only ISAM_RUNNING lets the lambda set
// ran; a refused call returns 78 or 79 instead. The entry can also change the state: 7 comes back
// as ISAM_HALTED, so a damaged state word stops later calls too.
TEST_F(FrameTest, StateDecidesWhetherAFramedCallRuns) {
  static const struct {
    std::int16_t state;
    PXCODE result;
    bool ran;
    std::int16_t stateAfter;
  } cases[] = {
      {ISAM_NOTSTARTED, 78, false, ISAM_NOTSTARTED},
      {ISAM_RUNNING, 0, true, ISAM_RUNNING},
      {ISAM_HALTED, 79, false, ISAM_HALTED},
      {7, 79, false, ISAM_HALTED},  // a state that cannot be: internal error 79
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    ResetCore();
    ISAM_STATE = c.state;
    PX_ERROR_CODE = 55;  // stale codes of an earlier call are cleared
    bool ran = false;
    EXPECT_EQ(FULLFRAME(0, [&] { ran = true; }), c.result);
    EXPECT_EQ(ran, c.ran);
    EXPECT_EQ(ISAM_STATE, c.stateAfter);
    // Nothing of the frame survives the call.
    EXPECT_EQ(STACKX, 0);
    // -1 means that no scratch level is open. Level 0 is the first one, so 0 here would mean that
    // the frame's own level was left behind. This holds for refused calls as well as for those
    // that ran.
    EXPECT_EQ(ACTMEMPTR, -1);
    EXPECT_EQ(EXVECTOR, 0);
  }
}

// PXERROR unwinds out of the work with two levels open: 100 bytes on the level the frame opened
// and 10 on the one MARKM added. The exit has to release both, since the work never reaches a
// POPM. The empty call at the end returns 0, which shows that code 31 does not stick to the
// engine.
TEST_F(FrameTest, EngineErrorIsReturnedAndLeavesTheEngineRunning) {
  ISAM_STATE = ISAM_RUNNING;
  EXPECT_EQ(FULLFRAME(0, [] {
              GETM(100);
              MARKM();
              GETM(10);
              PXERROR(PXERR_OUTOFRANGE);
            }),
            31);
  EXPECT_EQ(ISAM_STATE, ISAM_RUNNING);
  EXPECT_EQ(ACTMEMPTR, -1);
  EXPECT_EQ(MEMPTRS[0], nullptr);
  EXPECT_EQ(MEMPTRS[1], nullptr);
  EXPECT_EQ(FULLFRAME(0, [] {}), 0);
}

// The routines are plain functions because STUB_AREAOP takes a function pointer. This one and the
// next need no return statement, as the raise unwinds before the end of the body is reached.
std::int16_t RaisesInternal() { INTERNERR(216); }
std::int16_t RaisesEngine() { PXERROR(PXERR_TABLECORRUPTED); }
std::int16_t TakesScratch() {
  // Taken on the level that the record-level frame opens for the routine, which gives the memory
  // back when the routine ends.
  GETM(40);
  return 42;
}

// An internal error raised inside the record-level frame does not end the public call at once. The
// work goes on after STUB_AREAOP, and the exit then reports 216 and leaves the engine halted.
TEST_F(FrameTest, InternalErrorHaltsTheEngineAndItsCodeWins) {
  ISAM_STATE = ISAM_RUNNING;
  bool continued = false;
  PXCODE got = FULLFRAME(0, [&] {
    STUB_AREAOP(RaisesInternal);  // unwinds to SAREAOP's catch point only
    continued = true;
    SETPXERROR(PXERR_ENDOFTABLE);  // a later code does not replace it
  });
  EXPECT_TRUE(continued);
  EXPECT_EQ(got, 216);
  EXPECT_EQ(ISAM_STATE, ISAM_HALTED);
  bool ran = false;
  // The halt outlasts the call that caused it. The next entry answers with the general code 79,
  // not with 216 again.
  EXPECT_EQ(FULLFRAME(0, [&] { ran = true; }), 79);
  EXPECT_FALSE(ran);
}

// An engine error in a routine unwinds only as far as the record-level frame, which hands back 0.
// The work can then call another routine and get its 42, but the recorded code 6 stays and becomes
// the result of the whole call. A caller that sees 0 from STUB_AREAOP therefore cannot take it as
// success.
TEST_F(FrameTest, RecordLevelFrameKeepsTheCallGoing) {
  ISAM_STATE = ISAM_RUNNING;
  std::int16_t first = -1;
  std::int16_t second = -1;
  std::int16_t levelInside = -1;
  PXCODE got = FULLFRAME(0, [&] {
    levelInside = ACTMEMPTR;
    first = STUB_AREAOP(RaisesEngine);
    EXPECT_EQ(ACTMEMPTR, levelInside);  // the routine's level is closed again
    // Only the public call's own catch point is left on the stack. If the routine's entry were
    // still there, a later raise would unwind to a frame that has already ended.
    EXPECT_EQ(STACKX, 1);
    second = STUB_AREAOP(TakesScratch);
  });
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 42);
  EXPECT_EQ(got, 6);  // the unwound error is still the call's result
  EXPECT_EQ(ISAM_STATE, ISAM_RUNNING);
}

// Before it runs the routine, the record-level frame asks UPCALL_AREASYNC whether the cursor's
// record is still there. A nonzero answer skips the routine, and the frame returns 1.
TEST_F(FrameTest, OutOfSyncCursorWhoseRecordIsGoneSkipsTheRoutine) {
  // Static, because a lambda that becomes a plain function pointer cannot capture locals. The
  // counters are set again below since statics keep their values if the test is repeated in one
  // process.
  static int syncs = 0;
  static std::int16_t gone = 0;
  syncs = 0;
  UPCALL_AREASYNC = []() -> std::int16_t {
    ++syncs;
    if (gone) SETPXERROR(PXERR_RECDELETED);
    return gone;
  };
  static int runs = 0;
  runs = 0;
  // Adding 10 keeps the routine's results apart from the frame's own 1: the first run gives 11 and
  // the second 12.
  AREAROUTINE counted = []() -> std::int16_t { return static_cast<std::int16_t>(++runs + 10); };
  ISAM_STATE = ISAM_RUNNING;
  gone = 0;
  std::int16_t result = 0;
  EXPECT_EQ(FULLFRAME(0, [&] { result = STUB_AREAOP(counted); }), 0);
  EXPECT_EQ(result, 11);
  // The successful sync above did not mark the cursors as in sync, so this call asks the upcall
  // again and syncs reaches 2. Only MARKCURSORSINSYNC stops the asking.
  gone = 1;
  EXPECT_EQ(FULLFRAME(0, [&] { result = STUB_AREAOP(counted); }), 50);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(syncs, 2);
  // Once no cursor is out of sync the upcall is not asked, even one that
  // would refuse; a cursor out of sync again makes the frame ask again.
  MARKCURSORSINSYNC();
  EXPECT_EQ(FULLFRAME(0, [&] { result = STUB_AREAOP(counted); }), 0);
  EXPECT_EQ(result, 12);
  EXPECT_EQ(syncs, 2);
  MARKCURSORLOST();
  EXPECT_EQ(FULLFRAME(0, [&] { result = STUB_AREAOP(counted); }), 50);
  EXPECT_EQ(syncs, 3);
  EXPECT_EQ(runs, 2);
}

TEST_F(FrameTest, InstalledAreaHookReplacesTheFrame) {
  PTR_AREAOP = [](AREAROUTINE r) -> std::int16_t { return static_cast<std::int16_t>(r() * 2); };
  EXPECT_EQ(STUB_AREAOP([]() -> std::int16_t { return 21; }), 42);
  EXPECT_EQ(ACTMEMPTR, -1);  // SAREAOP did not run
}

// pxHWHandler turns the critical code into an engine code and records it, for example 2 into 1 and
// 0 into 124. The exit finds the record and halts the engine, even though the work itself ended
// normally. Running DRIVEREADY afterwards keeps the engine running but leaves the result as it
// was.
TEST_F(FrameTest, CriticalErrorHaltsTheEngineAtTheExitUnlessOnlyProbed) {
  static const struct {
    std::int16_t critical;
    bool probed;  // DRIVEREADY ran after it
    PXCODE result;
    std::int16_t stateAfter;
  } cases[] = {
      {2, false, 1, ISAM_HALTED},
      {0, false, 124, ISAM_HALTED},
      {9, false, 126, ISAM_HALTED},
      {2, true, 1, ISAM_RUNNING},  // a drive test only reports "Drive not ready"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.critical);
    ResetCore();
    ISAM_STATE = ISAM_RUNNING;
    PXCODE got = FULLFRAME(0, [&] {
      EXPECT_EQ(pxHWHandler(c.critical), c.result);
      if (c.probed) DRIVEREADY(0);
      SETPXERROR(0);  // the hardware code wins at the exit all the same
    });
    EXPECT_EQ(got, c.result);
    EXPECT_EQ(ISAM_STATE, c.stateAfter);
  }
}

TEST_F(FrameTest, HandlersInstalledByADosCallAreRemovedAtTheExit) {
  // Every system function that asks DOS something installs the handlers
  // first, also when the answer is a failure; the others leave them alone.
  static const struct {
    const char* what;
    void (*call)();
    std::int16_t installs;
  } cases[] = {
      {"OSISDOSDIR", [] { OSISDOSDIR("."); }, 1},
      {"OSDIRNEXT", [] {
         // No search was started, so there is nothing to continue, yet the handlers are still
         // installed before the answer is known.
         OSSEARCH s{};
         OSDIRNEXT(&s);
       }, 1},
      {"OSGETDISK", [] { OSGETDISK(); }, 1},
      {"OSGETCURDIR of a drive that is not there", [] {
         char buf[8];
         OSGETCURDIR(1, buf);
       }, 1},
      {"OSISWRITABLE", [] { OSISWRITABLE("x"); }, 0},
      {"OSCKSTK", [] { OSCKSTK(1000); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetCore();
    ISAM_STATE = ISAM_RUNNING;
    // Neither 0 nor 1, so a body that never ran cannot pass for one that left the handlers alone.
    std::int16_t during = -1;
    EXPECT_EQ(FULLFRAME(0, [&] {
                EXPECT_EQ(INSTINTHANDLERS, 0);
                c.call();
                during = INSTINTHANDLERS;
              }),
              0);
    EXPECT_EQ(during, c.installs);
    EXPECT_EQ(INSTINTHANDLERS, 0);
  }
}

TEST_F(FrameTest, EntryClearsThePerCallNotes) {
  ISAM_STATE = ISAM_RUNNING;
  // Only supplies an address that is not null for the two record pointers. The test compares the
  // pointers and never reads through them.
  alignas(8) static unsigned char any[8];
  FROMCLOSE = 1;
  ADDTBLRCB = reinterpret_cast<RCB*>(any);
  DROPPEDRD = reinterpret_cast<RD*>(any);
  PXREGD = 1;
  STACKX = 3;  // a stale stack is emptied, not trusted
  EXPECT_EQ(FULLFRAME(0, [] {
              EXPECT_EQ(FROMCLOSE, 0);
              EXPECT_EQ(ADDTBLRCB, nullptr);
              EXPECT_EQ(DROPPEDRD, nullptr);
              EXPECT_EQ(PXREGD, 0);
              // The three stale entries are gone and the frame's own catch point takes slot 0, so
              // the depth is 1 and not 4.
              EXPECT_EQ(STACKX, 1);
              EXPECT_EQ(EXSTACK[0], &PXCATCHPOINT);
              EXPECT_EQ(ACTMEMPTR, 0);
            }),
            0);
}


// What a framed call leaves behind, for comparing one way through the
// frame with the other.
struct FrameOutcome {
  PXCODE result;
  bool ran;
  CALLWORDS words;
  std::int16_t state;
  // Slot 0 of the stack is read even when STACKX is back at 0, so a difference in what was pushed
  // there still shows.
  CATCHPOINT* firstEntry;
  // Records whether a level has blocks, not their addresses, which may differ between two runs
  // that behave alike.
  std::array<bool, ARENALEVELS> levelHoldsBlocks;
  std::int32_t blocksLeft;
};

// Compares every word, including pxRegd, fromClose, droppedRd and addTblRcb, which Describe leaves
// out. A field added to CALLWORDS is compared only once it is added here too.
bool operator==(const CALLWORDS& a, const CALLWORDS& b) {
  return a.pxErrorCode == b.pxErrorCode && a.hwErrorCode == b.hwErrorCode && a.intErrorCode == b.intErrorCode &&
         a.pxRegd == b.pxRegd && a.instIntHandlers == b.instIntHandlers && a.fromClose == b.fromClose &&
         a.stackX == b.stackX && a.actMemPtr == b.actMemPtr && a.exVector == b.exVector &&
         a.droppedRd == b.droppedRd && a.addTblRcb == b.addTblRcb;
}

// Turns an outcome into one line of text, so a failed comparison prints both sides in readable
// form. The levels follow at the end, with + for one that still holds blocks.
std::string Describe(const FrameOutcome& o) {
  const CALLWORDS& w = o.words;
  std::string text = "result " + std::to_string(o.result) + (o.ran ? " ran" : " did not run") + " px " +
                     std::to_string(w.pxErrorCode) + " hw " + std::to_string(w.hwErrorCode) + " int " +
                     std::to_string(w.intErrorCode) + " handlers " + std::to_string(w.instIntHandlers) + " stack " +
                     std::to_string(w.stackX) + " level " + std::to_string(w.actMemPtr) + " pending " +
                     std::to_string(w.exVector) + " state " + std::to_string(o.state) + " blocks " +
                     std::to_string(o.blocksLeft);
  for (bool held : o.levelHoldsBlocks) text += held ? " +" : " -";
  return text;
}

// Lives outside the tests because its address stays on the catch stack after the lambda that
// pushed it has returned.
CATCHPOINT extraCatchPoint{};
bool workRan = false;

// One call through the inline entry and exit, or through every step of
// both.
template <bool Full>
FrameOutcome RunFramed(void (*before)(), std::int16_t state, void (*work)()) {
  ResetCore();
  // Counted before the preparation runs, so blocks that before() takes must be given back as well.
  std::int32_t blocksBefore = OSLIVEBLOCKS;
  ISAM_STATE = state;
  before();
  workRan = false;
  FrameOutcome o{};
  // Full is fixed at compile time, so each instance uses one entry and its matching exit. The exit
  // runs even when the entry refuses, since it supplies the result in both cases.
  if (Full ? INITPXIFFULL(0) : INITPXIF(0)) {
    (void)EXTRY(PXCATCHPOINT, [work] {
      workRan = true;
      work();
    });
  }
  o.result = Full ? EXITPXIFFULL() : EXITPXIF();
  o.ran = workRan;
  // The words, the state and the levels must be copied before the reset below, which would hide
  // what the exit left.
  o.words = PXCALLWORDS;
  o.state = ISAM_STATE;
  o.firstEntry = EXSTACK[0];
  for (std::size_t i = 0; i < o.levelHoldsBlocks.size(); ++i) o.levelHoldsBlocks[i] = MEMPTRS[i] != nullptr;
  ResetCore();
  o.blocksLeft = OSLIVEBLOCKS - blocksBefore;
  return o;
}

// Runs 3 preparations in 4 states with 11 kinds of work, 132 combinations, each once through the
// short path and once through the full one. A change to either path that the other does not follow
// shows up as a mismatch.
TEST_F(FrameTest, InlineEntryAndExitLeaveWhatEveryStepLeaves) {
  alignas(8) static unsigned char any[8];
  static const struct {
    const char* what;
    void (*before)();
  } befores[] = {
      {"between calls", [] {}},
      {"a level a light call opened and filled", [] { GETM(10); }},
      {"stale codes and notes", [] {
         PX_ERROR_CODE = 55;
         HW_ERROR_CODE = 9;
         INT_ERROR_CODE = 3;
         PXREGD = 1;
         FROMCLOSE = 1;
         DROPPEDRD = reinterpret_cast<RD*>(any);
         ADDTBLRCB = reinterpret_cast<RCB*>(any);
         STACKX = 3;
         SETEX(EX_LOWDISK);
       }},
  };
  static const std::int16_t states[] = {ISAM_NOTSTARTED, ISAM_RUNNING, ISAM_HALTED, 7};
  static const struct {
    const char* what;
    void (*work)();
  } works[] = {
      {"nothing", [] {}},
      {"scratch memory taken", [] { GETM(40); }},
      {"a second level opened and filled", [] {
         GETM(4);
         MARKM();
         // With its 8-byte header this needs 308 bytes, more than the usual 256-byte block, so the
         // second level gets a larger one.
         GETM(300);
       }},
      {"exceptions pending without unwinding", [] {
         SETEX(EX_LOWDISK);
         SETEX(EX_ENGINE);
       }},
      {"an engine error", [] {
         GETM(8);
         PXERROR(PXERR_OUTOFRANGE);
       }},
      {"an internal error", [] { INTERNERR(216); }},
      {"a hardware code", [] { HW_ERROR_CODE = PXERR_GENERALHARDWARE; }},
      {"a critical error", [] { pxHWHandler(2); }},
      {"handlers installed", [] { OSSETHWHNDL(); }},
      {"a catch point left pushed", [] { PUSHEX(&extraCatchPoint); }},
      {"a checked failure", [] { SETPXERROR(PXERR_ENDOFTABLE); }},
  };
  int runs = 0;
  for (const auto& b : befores) {
    for (std::int16_t state : states) {
      for (const auto& w : works) {
        SCOPED_TRACE(std::string(b.what) + ", state " + std::to_string(state) + ", " + w.what);
        FrameOutcome fast = RunFramed<false>(b.before, state, w.work);
        FrameOutcome full = RunFramed<true>(b.before, state, w.work);
        EXPECT_EQ(Describe(fast), Describe(full));
        EXPECT_TRUE(fast.words == full.words);
        EXPECT_EQ(fast.firstEntry, full.firstEntry);
        // Whatever the way, nothing of the frame's memory survives it.
        EXPECT_EQ(fast.words.actMemPtr, -1);
        EXPECT_EQ(fast.blocksLeft, 0);
        if (fast.ran) ++runs;
      }
    }
  }
  // Of the four states only ISAM_RUNNING lets work run, which gives 3 times 11, or 33. Without
  // this count the comparison would also pass if both paths refused every call.
  EXPECT_EQ(runs, 3 * 11) << "the work runs in a running engine only";
}

}  // namespace
