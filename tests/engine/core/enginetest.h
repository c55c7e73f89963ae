// Test support for the whole engine: a fresh directory, every global of the
// core and every setting at its start-of-program value, and a running
// engine started the way a client starts it (PXINIT only). Shut down
// again at the end of each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/core/px.h"
#include "engine/core/settings.h"
#include "engine/core/state.h"
#include "engine/storage/rd.h"
#include "tests/engine/core/coretest.h"
#include "tests/support/testdir.h"

inline void ResetEngine() {
  ResetCore();
  RESETDEFAULTS();
  MINSLOTS = 0;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    ASSERT_EQ(PXINIT(), 0);
  }
  void TearDown() override {
    if (ISAM_STATE == ISAM_RUNNING) {
      EXPECT_EQ(PXEXIT(), 0);
    }
    ResetEngine();
  }
  // Opens the table with index id 0; the handle, or 0 with the code in
  // `code`.
  TABLEHANDLE Open(const std::string& name, PXCODE* code = nullptr) {
    std::string buf = name;
    TABLEHANDLE th = 0;
    PXCODE got = PXTBLOPEN(buf.data(), &th, 0, 0);
    if (code != nullptr) *code = got;
    return th;
  }
  TestDir dir;
};
