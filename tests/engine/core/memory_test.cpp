// Heap blocks and scratch levels.
#include <cstring>

#include "tests/engine/core/coretest.h"

namespace {

using MemoryTest = CoreTest;

TEST_F(MemoryTest, ArenaGrowsByTheFirstRequestOrTwoHundredFiftySix) {
  MARKM();
  auto* a = static_cast<unsigned char*>(GETM(300));
  ARENABLOCK* first = MEMPTRS[0];
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->capacity, 308);
  EXPECT_EQ(first->used, 308);
  auto* b = static_cast<unsigned char*>(GETM(10));  // no room in the first
  ARENABLOCK* second = first->next;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->capacity, 256);
  EXPECT_EQ(second->used, 18);
  auto* c = static_cast<unsigned char*>(GETM(4));  // cut from the second as well
  EXPECT_EQ(second->used, 22);
  EXPECT_EQ(second->next, nullptr);
  EXPECT_EQ(c, b + 10);
  // Every piece starts zeroed and pieces do not overlap.
  for (int i = 0; i < 300; ++i) ASSERT_EQ(a[i], 0);
  std::memset(a, 0xAA, 300);
  std::memset(b, 0xBB, 10);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c[i], 0);
  EXPECT_EQ(b[0], 0xBB);
  POPM();
  EXPECT_EQ(MEMPTRS[0], nullptr);
  EXPECT_EQ(ACTMEMPTR, -1);
}

TEST_F(MemoryTest, FirstFittingBlockOfTheChainIsUsed) {
  MARKM();
  GETM(200);  // block 1: 256, 48 free
  GETM(100);  // block 2: 256, 148 free
  GETM(40);   // fits block 1
  EXPECT_EQ(MEMPTRS[0]->used, 248);
  EXPECT_EQ(MEMPTRS[0]->next->used, 108);
  POPMALL();
}

TEST_F(MemoryTest, ZeroSizeGivesNullAndGetmOpensALevelWhenNoneIs) {
  EXPECT_EQ(GETM(0), nullptr);
  EXPECT_EQ(ACTMEMPTR, 0);
  EXPECT_EQ(MEMPTRS[0], nullptr);
  EXPECT_NE(GETM(1), nullptr);
  EXPECT_EQ(MEMPTRS[0]->used, 9);
  POPMALL();
  POPMALL();  // harmless twice
  POPM();     // and with nothing open
  EXPECT_EQ(ACTMEMPTR, -1);
}

TEST_F(MemoryTest, SeventhLevelSharesTheSixthLevelsChain) {
  for (int i = 0; i < 7; ++i) MARKM();
  EXPECT_EQ(ACTMEMPTR, 6);
  GETM(16);
  ARENABLOCK* shared = MEMPTRS[5];
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->used, 24);
  POPM();  // closes level 6: releases nothing
  EXPECT_EQ(ACTMEMPTR, 5);
  EXPECT_EQ(MEMPTRS[5], shared);
  GETM(8);  // level 5 keeps cutting from the same block
  EXPECT_EQ(shared->used, 32);
  POPM();  // closes level 5: both levels' pieces go
  EXPECT_EQ(MEMPTRS[5], nullptr);
  EXPECT_EQ(ACTMEMPTR, 4);
  POPMALL();
  EXPECT_EQ(ACTMEMPTR, -1);
}

TEST_F(MemoryTest, RequestsThatCannotBeMetRaiseOutOfMemory) {
  static const struct {
    const char* what;
    void (*call)();
  } cases[] = {
      {"CALLOC1 product beyond 16 bits", [] { CALLOC1(256, 256); }},
      {"GETM beyond a block's 16-bit capacity", [] { GETM(65530); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PX_ERROR_CODE = 0;
    EXPECT_EQ(Caught(c.call), EX_ENGINE);
    EXPECT_EQ(PX_ERROR_CODE, 40);
  }
  POPMALL();
  // The largest request that a block can hold still succeeds.
  EXPECT_EQ(Caught([] { EXPECT_NE(GETM(65527), nullptr); }), 0);
  EXPECT_EQ(MEMPTRS[0]->capacity, 65535);
  POPMALL();
}

TEST_F(MemoryTest, HeapBlocks) {
  auto* p = static_cast<unsigned char*>(CALLOC1(255, 257));  // 65535 bytes
  for (int i = 0; i < 65535; i += 4097) ASSERT_EQ(p[i], 0);
  FREE1ANDNULL(&p);
  EXPECT_EQ(p, nullptr);
  FREE1ANDNULL(&p);  // already null: nothing
  EXPECT_EQ(p, nullptr);
  void* m = MALLOC1(0);  // a zero-size block is still a block
  EXPECT_NE(m, nullptr);
  FREE1(m);
  FREE1(nullptr);
  void* pool = nullptr;
  EXPECT_EQ(OSSWAPALLOC(64, 1024, &pool), 0);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(pool)[65535], 0);  // 64 KB: beyond 16 bits is fine here
  EXPECT_EQ(OSSWAPFREE(pool), 0);
  EXPECT_EQ(OSSWAPFREE(nullptr), 0);
  EXPECT_EQ(CKMEM(2048), 1);
  EXPECT_EQ(REQMEM(36), 1);
}

}  // namespace
