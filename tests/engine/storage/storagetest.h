// Test support for the storage layer: a fresh directory, the core reset,
// an OS handle budget, and the files of a table read back as bytes.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/catalogue/chains.h"
#include "engine/catalogue/charorder.h"
#include "engine/catalogue/rcb.h"
#include "engine/core/oslayer.h"
#include "engine/storage/blockpool.h"
#include "engine/storage/rd.h"
#include "tests/engine/core/coretest.h"
#include "tests/support/pxwriter.h"
#include "tests/support/testdir.h"

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::uint32_t LeAt(const std::string& f, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(f.at(at + static_cast<std::size_t>(i)));
  return v;
}

class StorageTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    OSINIT(20);
    SORTSIG = 0;
    MINSLOTS = 0;
    SETCURRRDCHAIN(nullptr);
    SETCURRRCBCHAIN(nullptr);
  }
  void TearDown() override {
    SETCURRRCBCHAIN(nullptr);
    SETCURRRDCHAIN(nullptr);
    for (RD* rd : loaded_) {
      if (rd->fileHandle > 0) OSCLOSE(rd->fileHandle);
      RDFREE(rd);
    }
    SWAPFREE();
    CoreTest::TearDown();
  }

  // READRD of the named file; null with *code set on a refusal. The
  // descriptor is released at the end of the test.
  RD* Read(const std::string& name, PXCODE* code) {
    std::int16_t h = 0;
    EXPECT_EQ(OSOPENRW(name.c_str(), OSDENYNONE, &h), 0);
    RD* rd = nullptr;
    EXPECT_EQ(Caught([&] { rd = READRD(h, name.c_str(), code); }), 0);
    if (rd == nullptr) {
      OSCLOSE(h);
    } else {
      loaded_.push_back(rd);
    }
    return rd;
  }
  RD* Load(const std::string& name) {
    PXCODE code = 0;
    RD* rd = Read(name, &code);
    EXPECT_EQ(code, 0);
    return rd;
  }
  // A cursor over the descriptor, on the cursor chain, holding no block.
  RCB* Cursor(RD* rd) {
    cursors_.push_back(std::make_unique<RCB>());
    RCB* c = cursors_.back().get();
    c->rd = rd;
    c->recordSize = recordSize(rd);
    LINKCURRRCBCHAIN(c);
    return c;
  }

  TestDir dir_;
  std::vector<RD*> loaded_;
  std::vector<std::unique_ptr<RCB>> cursors_;
};
