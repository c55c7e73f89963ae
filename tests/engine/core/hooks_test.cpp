// The hook table: null results, installed hooks, the start-up's clearing.
#include <functional>
#include <string>

#include "tests/engine/core/coretest.h"

namespace {

using HooksTest = CoreTest;

// Without an installed hook, each stub must answer by itself with a fixed value. That value
// differs by stub: REGREL and LOCKCURRENT give 1, while DEREGREL and ISSHARE give 0. A new stub
// therefore needs its own row, as no common default fits.
TEST_F(HooksTest, EveryStubGivesItsSingleUserResultWhenNoHookIsInstalled) {
  char netDir[8] = "keep";
  // Not static, and built on std::function, because the CKNETPARAM row captures the local netDir
  // buffer.
  const struct {
    const char* name;
    std::function<std::int16_t()> call;
    std::int16_t result;
  } cases[] = {
      {"SXFIND", [] { return STUB_SXFIND("k", 1, 1); }, 0},
      {"SXFINDRANGEFIELD", [] { return STUB_SXFINDRANGEFIELD(1, "v", 1, 1); }, 0},
      {"USEFULSX", [] { return STUB_USEFULSX(1); }, 0},
      {"SYNCRCB", [] { return STUB_SYNCRCB(nullptr); }, 0},
      {"RCRYPT", [] { return STUB_RCRYPT(nullptr, nullptr, 0); }, 0},
      {"AUXCRYPT", [] { return STUB_AUXCRYPT(nullptr, nullptr, 0); }, 0},
      {"ADJIMAREAS", [] { return STUB_ADJIMAREAS(1); }, 0},
      {"CHECKOBSOLETE", [] { return STUB_CHECKOBSOLETE(nullptr); }, 0},
      {"REGREL", [] { return STUB_REGREL("t", 2); }, 1},
      {"DEREGREL", [] { return STUB_DEREGREL(nullptr); }, 0},
      {"DEREGTBL", [] { return STUB_DEREGTBL("t", 2); }, 1},
      {"LOCKCURRENT", [] { return STUB_LOCKCURRENT(); }, 1},
      {"PXLOGIN", [] { return STUB_PXLOGIN(nullptr); }, 1},
      {"PXLOGOUT", [] { return STUB_PXLOGOUT(1); }, 0},
      {"BEGLOCKSEQ", [] { return STUB_BEGLOCKSEQ("addtbl"); }, 0},
      {"ENDLOCKSEQ", [] { return STUB_ENDLOCKSEQ("addtbl"); }, 0},
      {"REGF", [] { return STUB_REGF("f"); }, 1},
      {"DEREGF", [] { return STUB_DEREGF("f"); }, 1},
      {"RMIMAREA", [] { return STUB_RMIMAREA(1); }, 0},
      {"ISSHARE", [] { return STUB_ISSHARE(nullptr); }, 0},
      {"FILEDEREGALL", [] { return STUB_FILEDEREGALL(1); }, 0},
      {"FORCELOCKOPEN", [] { return STUB_FORCELOCKOPEN(nullptr); }, 0},
      {"NETHAPPEND", [] { return STUB_NETHAPPEND(); }, 0},
      {"NETXAPPEND", [] { return STUB_NETXAPPEND(); }, 0},
      {"NETINSERTRUN", [] { return STUB_NETINSERTRUN(); }, 0},
      {"SHARINGRD", [] { return STUB_SHARINGRD(nullptr); }, 0},
      {"SYNCREC", [] { return STUB_SYNCREC(1); }, 1},
      {"LCKTBLEXIT", [] { return STUB_LCKTBLEXIT(1); }, 0},
      {"LCKTBLFIND", [] { return STUB_LCKTBLFIND(1); }, 0},
      {"CKNETPARAM", [&] { return STUB_CKNETPARAM(netDir, "", 1, nullptr); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), c.result);
  }
  EXPECT_STREQ(netDir, "keep");  // no network module: its output is left alone
  // Starts at 77 so that the write is visible. Unlike CKNETPARAM, this stub does set its output
  // when no hook is there, and the caller finds 0 in it.
  std::int16_t data = 77;
  EXPECT_EQ(STUB_INITIMAREA(nullptr, &data), 0);
  EXPECT_EQ(data, 0);
}

// The results 9 and 3 differ from the 1 and 0 that these stubs give on their own, so they can only
// come from the hooks.
TEST_F(HooksTest, InstalledHookGetsTheArgumentsAndGivesTheResult) {
  // Static so that the hook, a plain function pointer without captures, can write to it.
  static std::string seen;
  PTR_DEREGTBL = [](const char* name, std::int16_t mode) -> std::int16_t {
    seen = std::string(name) + ":" + std::to_string(mode);
    return 9;
  };
  PTR_INITIMAREA = [](RD*, std::int16_t* d) -> std::int16_t {
    *d = 5;
    // The return value and the output differ, 3 and 5, so a stub that mixed them up would fail.
    return 3;
  };
  EXPECT_EQ(STUB_DEREGTBL("c:\\t.db", 2), 9);
  EXPECT_EQ(seen, "c:\\t.db:2");
  std::int16_t data = 0;
  EXPECT_EQ(STUB_INITIMAREA(nullptr, &data), 3);
  EXPECT_EQ(data, 5);
}

// CLEARNETHOOKS resets only part of the table. A hook such as PTR_RCRYPT may be installed before
// start-up and survives it, while one such as PTR_ISSHARE has to be installed afterwards or it is
// lost. The test samples both groups and does not go through every hook.
TEST_F(HooksTest, StartUpClearsAllButTheFirstSixHooks) {
  // Lambdas without captures convert to function pointers, so one can serve all hooks of the same
  // signature.
  auto one = [](RD*) -> std::int16_t { return 1; };
  auto oneInt = [](std::int16_t) -> std::int16_t { return 1; };
  PTR_USEFULSX = oneInt;
  PTR_RCRYPT = [](RD*, void*, std::uint16_t) -> std::int16_t { return 1; };
  PTR_INITIMAREA = [](RD*, std::int16_t*) -> std::int16_t { return 1; };
  PTR_CHECKOBSOLETE = one;
  PTR_ISSHARE = one;
  PTR_FILEDEREGALL = oneInt;
  PTR_CKNETPARAM = [](char*, const char*, std::int16_t, const char*) -> std::int16_t { return 0; };
  CLEARNETHOOKS();
  EXPECT_NE(PTR_USEFULSX, nullptr);
  EXPECT_NE(PTR_RCRYPT, nullptr);
  EXPECT_EQ(PTR_INITIMAREA, nullptr);
  EXPECT_EQ(PTR_CHECKOBSOLETE, nullptr);
  EXPECT_EQ(PTR_ISSHARE, nullptr);
  EXPECT_EQ(PTR_FILEDEREGALL, nullptr);
  EXPECT_EQ(PTR_CKNETPARAM, nullptr);
}

}  // namespace
