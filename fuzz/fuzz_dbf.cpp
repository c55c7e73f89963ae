// Any bytes as a .DBF table: open it, read and format every record (up to a
// bound) from the field buffers and from the record's bytes, replace a
// field, close. Nothing may crash or read out of bounds.
#include <cstdint>
#include <cstdio>
#include <string>

#include "basetext/fieldformat.h"
#include "dblib/dblib.h"
#include "fuzz/workdir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = fuzzdir::HostPath("FZ.DBF");
  if (!fuzzdir::HaveWorkDir() || !fuzzdir::WriteFile("FZ.DBF", data, size)) return 0;

  DBdbf_Header* h = OpenDB(path.c_str());
  if (h == nullptr) return 0;
  char out[basetext::kMaxValueText + 300];
  for (std::uint32_t n = 1; n <= h->RecordCnt && n <= 64; ++n) {
    if (!ReadDB(h, n)) continue;
    for (DBdbf_Field* fld = h->Fields->Next; fld != nullptr; fld = fld->Next) {
      basetext::FormatNumber(fld->Data, fld->Size, fld->DP, out);
      basetext::FormatDate(fld->Data, fld->Size, out);
      basetext::FormatText(fld->Data, fld->Size, out);
    }
  }
  // The export's way: the values straight from the record's bytes.
  for (std::uint32_t n = 1; n <= h->RecordCnt && n <= 64; ++n) {
    const char* raw = ReadDBraw(h, n);
    if (raw == nullptr) continue;
    const char* at = raw + h->Fields->Size;
    for (DBdbf_Field* fld = h->Fields->Next; fld != nullptr; fld = fld->Next) {
      basetext::FormatNumber(at, fld->Size, fld->DP, out);
      basetext::FormatDate(at, fld->Size, out);
      basetext::FormatText(at, fld->Size, out);
      at += fld->Size;
    }
  }
  ReadDB(h, 0);
  CloseDB(h);
  return 0;
}
