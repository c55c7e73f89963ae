// Any bytes as a .DB table and its primary index, through the public calls
// the export makes and the other movers: start-up, open, the structure
// calls, the record loop with every field getter and the export's value
// formatting, walks from the last record back, jumps to chosen record
// numbers (through the index where the table is keyed), key searches on
// keyed tables (framed as a public call frames its record-level work),
// close and shut-down. Nothing may crash, read outside a buffer,
// hang or leak; every refusal is an engine code, and a call that succeeds
// answers within the range its contract gives.
//
// Input: as fuzz_px_header's (two bytes, little-endian, giving the length of
// the .DB part, the .DB bytes, then the .PX bytes; without a .PX part no
// index file exists).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/tables/handles.h"
#include "engine/catalogue/rcb.h"
#include "engine/core/frame.h"
#include "engine/core/hooks.h"
#include "engine/core/px.h"
#include "engine/index/keysearch.h"
#include "engine/records/cursor.h"
#include "fuzz/workdir.h"
#include "paratext/valueformat.h"

namespace {

// Bounds on the steps of one input, so that a long chain stays fast.
constexpr int MAXRECORDS = 300;
constexpr int MAXSTEPS = 100;
constexpr PXINT16 TEXTSIZE = 512;

// A broken promise of the engine: stop here so that libFuzzer keeps the input.
[[noreturn]] void Broken(const char* what, PXCODE code) {
  std::fprintf(stderr, "broken: %s (code %d)\n", what, code);
  std::abort();
}

struct Run {
  TABLEHANDLE tbl = 0;
  RECORDHANDLE rec = 0;
  PXINT16 nflds = 0;
  RECORDNUMBER nrecs = 0;
  char text[TEXTSIZE];
  char out[2 * TEXTSIZE + 2 + paratext::kMaxNumberText];
  char again[2 * TEXTSIZE + 2];
  volatile std::size_t sink = 0;
};

void ListStructure(Run& r) {
  PXINT16 keys = -1;
  if (PXRECNFLDS(r.tbl, &r.nflds) != 0 || PXKEYNFLDS(r.tbl, &keys) != 0) Broken("field counts", 0);
  if (r.nflds < 1 || keys < 0 || keys > r.nflds) Broken("field counts out of range", keys);
  if (PXTBLNRECS(r.tbl, &r.nrecs) != 0 || r.nrecs < 0) Broken("record count", 0);
  for (PXINT16 x = 1; x <= r.nflds; ++x) {
    FIELDHANDLE fh = static_cast<FIELDHANDLE>(x);
    char type[8];
    if (PXFLDNAME(r.tbl, fh, TEXTSIZE, r.text) != 0 || PXFLDTYPE(r.tbl, fh, sizeof type, type) != 0) {
      Broken("field name or type", x);
    }
    FIELDHANDLE found = 0;
    // Names may repeat; the first of them is found.
    if (PXFLDHANDLE(r.tbl, r.text, &found) == 0 && (found < 1 || found > fh)) Broken("field handle", found);
    r.sink = r.sink + std::strlen(r.text) + std::strlen(type);
  }
  char name[TEXTSIZE];
  if (PXTBLNAME(r.tbl, TEXTSIZE, name) != 0) Broken("table name", 0);
}

// Every getter on every field of the record in the buffer; the export's
// formatting of what they give.
void ReadFields(Run& r) {
  for (PXINT16 x = 1; x <= r.nflds; ++x) {
    FIELDHANDLE fh = static_cast<FIELDHANDLE>(x);
    PXINT16 s = 0, blank = 0, mm = 0, dd = 0, yy = 0;
    PXINT32 l = 0;
    double d = 0;
    DATE date = 0;
    PXFLDBLANK(r.rec, fh, &blank);
    PXGETSHORT(r.rec, fh, &s);
    PXGETLONG(r.rec, fh, &l);
    if (PXGETDOUB(r.rec, fh, &d) == 0) r.sink = r.sink + paratext::FormatNumber(d, r.out);
    if (PXGETALPHA(r.rec, fh, TEXTSIZE, r.text) == 0) {
      std::size_t len = std::strlen(r.text);
      if (len >= static_cast<std::size_t>(TEXTSIZE)) Broken("alpha value past its buffer", 0);
      std::size_t n = paratext::FormatAlpha(r.text, len, len, r.out);
      // The export's one-pass form over the whole buffer gives the same text.
      if (paratext::FormatAlphaText(r.text, TEXTSIZE, len, r.again) != n || std::memcmp(r.out, r.again, n) != 0)
        Broken("one-pass alpha text", 0);
      r.sink = r.sink + n;
    }
    if (PXGETDATE(r.rec, fh, &date) == 0 && PXDATEDECODE(date, &mm, &dd, &yy) == 0) {
      r.sink = r.sink + paratext::FormatDate(yy, mm, dd, r.out);
    }
    r.sink = r.sink + static_cast<std::size_t>(s) + static_cast<std::size_t>(l) + static_cast<std::size_t>(blank);
  }
}

// The export's loop: first, then next until the engine says no more.
void Loop(Run& r) {
  PXCODE code = PXRECFIRST(r.tbl);
  for (int n = 0; code == 0 && n < MAXRECORDS; ++n) {
    RECORDNUMBER at = 0;
    if (PXRECNUM(r.tbl, &at) != 0 || at < 1 || at > r.nrecs) Broken("record number in the loop", 0);
    if (PXRECGET(r.tbl, r.rec) == 0) ReadFields(r);
    code = PXRECNEXT(r.tbl);
  }
}

void WalkBack(Run& r) {
  PXCODE code = PXRECLAST(r.tbl);
  for (int n = 0; code == 0 && n < MAXSTEPS; ++n) {
    if (PXRECGET(r.tbl, r.rec) == 0) ReadFields(r);
    code = PXRECPREV(r.tbl);
  }
}

void Jumps(Run& r) {
  const RECORDNUMBER targets[] = {1, r.nrecs, r.nrecs / 2, r.nrecs / 3 + 1, r.nrecs - 1, r.nrecs + 1, 0, -1};
  for (RECORDNUMBER n : targets) {
    PXCODE code = PXRECGOTO(r.tbl, n);
    if (code == 0 && (n < 1 || n > r.nrecs)) Broken("a jump outside the table succeeded", 0);
    RECORDNUMBER at = 0;
    if (code == 0 && PXRECNUM(r.tbl, &at) == 0 && at != n) Broken("a jump ended elsewhere", 0);
    if (code == 0 && PXRECGET(r.tbl, r.rec) == 0) ReadFields(r);
    if (code == 0) PXRECNEXT(r.tbl);
  }
}

// The key searches have no public call of their own; they run as
// record-level work of a call on the table, with their arguments here.
std::uint8_t SEARCHKEY[256];
std::uint16_t SEARCHKEYSIZE = 0;
bool SEARCHCLOSEST = false;
std::int16_t SEARCHFOUND = 0;
bool KEYMATCHES = false;

std::int16_t TakeKeyHere() {
  const std::uint8_t* record = CURRTPTR(CURRRCB);
  SEARCHKEYSIZE = CURRRCB->keySize;
  if (record == nullptr || SEARCHKEYSIZE == 0 || SEARCHKEYSIZE > sizeof SEARCHKEY) return SEARCHKEYSIZE = 0;
  std::memcpy(SEARCHKEY, record, SEARCHKEYSIZE);
  return 1;
}

std::int16_t Search() {
  SEARCHFOUND = SEARCHCLOSEST ? FINDKEYN(CURRRCB, SEARCHKEY) : FINDKEY(CURRRCB, SEARCHKEY);
  const std::uint8_t* record = CURRTPTR(CURRRCB);
  KEYMATCHES = record != nullptr && std::memcmp(record, SEARCHKEY, SEARCHKEYSIZE) == 0;
  return 1;
}

PXCODE OnTable(TABLEHANDLE th, AREAROUTINE routine) {
  if (INITPXIF(0) && ISVALIDHANDLE(th)) (void)STUB_AREAOP(routine);
  return EXITPXIF();
}

void SearchFor(Run& r, bool closest) {
  SEARCHCLOSEST = closest;
  SEARCHFOUND = 0;
  KEYMATCHES = false;
  if (OnTable(r.tbl, Search) == 0 && SEARCHFOUND != 0 && !KEYMATCHES) Broken("a key found on a record without it", 0);
  if (PXRECGET(r.tbl, r.rec) == 0) ReadFields(r);
}

// Each chosen record's own key found again, then keys beside it.
void KeySearches(Run& r) {
  PXINT16 keys = 0;
  if (PXKEYNFLDS(r.tbl, &keys) != 0 || keys == 0) return;
  const RECORDNUMBER targets[] = {1, r.nrecs, r.nrecs / 2 + 1};
  for (RECORDNUMBER n : targets) {
    SEARCHKEYSIZE = 0;
    if (PXRECGOTO(r.tbl, n) != 0 || OnTable(r.tbl, TakeKeyHere) != 0 || SEARCHKEYSIZE == 0) continue;
    SearchFor(r, false);
    SEARCHKEY[SEARCHKEYSIZE - 1] = static_cast<std::uint8_t>(SEARCHKEY[SEARCHKEYSIZE - 1] + 1);
    SearchFor(r, true);
    SearchFor(r, false);
  }
  if (SEARCHKEYSIZE == 0) return;
  for (std::uint8_t fill : {0x00, 0xFF}) {
    std::memset(SEARCHKEY, fill, SEARCHKEYSIZE);
    SearchFor(r, true);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!fuzzdir::HaveWorkDir() || size < 2) return 0;
  std::size_t dbSize = std::min<std::size_t>(static_cast<std::size_t>(data[0] | (data[1] << 8)), size - 2);
  const std::uint8_t* db = data + 2;
  if (!fuzzdir::WriteFile("FZ.DB", db, dbSize)) return 0;
  if (size - 2 > dbSize) {
    if (!fuzzdir::WriteFile("FZ.PX", db + dbSize, size - 2 - dbSize)) return 0;
  } else {
    fuzzdir::RemoveFile("FZ.PX");
  }
  // The table's name on drive C:, whose root is the host's root.
  static std::string name = [] {
    std::string n = fuzzdir::HostPath("FZ");
    std::replace(n.begin(), n.end(), '/', '\\');
    return n;
  }();

  if (PXINIT() != 0) Broken("start-up", 0);
  Run r;
  if (PXTBLOPEN(name.data(), &r.tbl, 0, 0) == 0) {
    ListStructure(r);
    if (PXRECBUFOPEN(r.tbl, &r.rec) != 0) Broken("record buffer", 0);
    Loop(r);
    WalkBack(r);
    Jumps(r);
    KeySearches(r);
    PXRECBUFCLOSE(r.rec);
    PXTBLCLOSE(r.tbl);
  }
  PXCODE code = PXEXIT();
  // After an internal error every call answers 79 until the next start-up.
  if (code != 0 && code != PXERR_PREVIOUSFATAL) Broken("shut-down", code);
  if (code == PXERR_PREVIOUSFATAL && PXRECFIRST(1) != PXERR_PREVIOUSFATAL) Broken("a halted engine answered", 0);
  return 0;
}
