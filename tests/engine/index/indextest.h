// Test support for the index layer: keyed tables written by the fixture
// writer (a long key ID, then a 10-byte NAME; or a key of two fields), an
// engine started by PXINIT, the table opened by the public call, and the
// internal calls run on its handle as the current table behind a catch
// point of their own. Block reads from the files are counted per file
// through the obsolete-check hook, which the pool calls once for every
// block it reads.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/tables/handles.h"
#include "engine/catalogue/rcb.h"
#include "engine/core/hooks.h"
#include "engine/core/memory.h"
#include "engine/core/px.h"
#include "engine/records/encoding.h"
#include "engine/storage/rd.h"
#include "tests/engine/core/enginetest.h"
#include "tests/support/caught.h"
#include "tests/support/pxwriter.h"

// Reads per descriptor since the last ResetReads.
inline std::map<const RD*, int>& BlockReads() {
  static std::map<const RD*, int> reads;
  return reads;
}

class IndexTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    BlockReads().clear();
    PTR_CHECKOBSOLETE = [](RD* rd) -> std::int16_t {
      ++BlockReads()[rd];
      return 0;
    };
  }

  // Keys 10, 20, ... ; names "N1", "N2", ...
  static PxTableSpec Numbered(int count, std::vector<int> perBlock = {}) {
    PxTableSpec s;
    s.fields = {PxLongField("ID"), PxAlphaField("NAME", 10)};
    s.keyFields = 1;
    for (int i = 1; i <= count; ++i) s.records.push_back({{PxLong(10 * i), PxAlpha("N" + std::to_string(i))}});
    if (!perBlock.empty()) s.recordsPerBlock = perBlock;
    return s;
  }

  void Write(const PxTableSpec& table, const PxIndexSpec& index = {}, const std::string& base = "CUST") {
    WritePxTable(dir.File(base + ".DB"), table);
    PxIndexSpec named = index;
    named.indexName = base + ".PX";
    WritePxIndex(dir.File(base + ".PX"), table, named);
  }

  // Opens CUST (written before) and makes it the current table.
  TABLEHANDLE OpenCurrent(const std::string& name = "CUST") {
    PXCODE code = 0;
    TABLEHANDLE th = Open(name, &code);
    EXPECT_EQ(code, 0);
    MakeCurrent(th);
    return th;
  }
  static void MakeCurrent(TABLEHANDLE th) { EXPECT_EQ(Caught([th] { ISVALIDHANDLE(th); }), 0); }

  // Runs engine work as a call would: behind a catch point, scratch memory
  // released afterwards. The exception kind, 0 when the work ran through.
  template <typename Work>
  static std::int16_t Run(Work&& work) {
    PX_ERROR_CODE = 0;
    std::int16_t got = Caught(work);
    POPMALL();
    return got;
  }

  static std::int32_t KeyOf(const std::uint8_t* record) {
    return LODECODE(std::span<const std::uint8_t, 4>(record, 4));
  }
  // The ID of the record the cursor's place holds (without moving it).
  static std::int32_t KeyAtPlace(const RCB* cursor) { return KeyOf(cursor->currRec); }
  static std::vector<std::uint8_t> Key(std::int32_t id) {
    std::vector<std::uint8_t> k(4);
    LOENCODE(std::span<std::uint8_t, 4>(k.data(), 4), id);
    return k;
  }
  int Reads(const RD* rd) { return BlockReads()[rd]; }
  // The ID of the record the handle's cursor stands on, read through the
  // public calls.
  static std::int32_t IdAt(TABLEHANDLE th) {
    RECORDHANDLE rh = 0;
    EXPECT_EQ(PXRECBUFOPEN(th, &rh), 0);
    EXPECT_EQ(PXRECGET(th, rh), 0);
    std::int32_t id = 0;
    EXPECT_EQ(PXGETLONG(rh, 1, &id), 0);
    EXPECT_EQ(PXRECBUFCLOSE(rh), 0);
    return id;
  }
};
