// Any bytes as a dBase-family table and its memo file: open it read-only,
// decode every value of every record (up to a bound) and read every memo
// a record names. Nothing may crash, read out of bounds or leak.
//
// Input: a 32-bit little-endian length N, then N bytes of the table, then
// the memo file's bytes (written both as FZ.DBT and FZ.FPT; none at all
// when there are none, so that a missing memo file is reached too).
#include <cstdint>
#include <cstring>
#include <string>

#include "dblib/family.h"
#include "fuzz/workdir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = fuzzdir::HostPath("FZ.DBF");
  if (!fuzzdir::HaveWorkDir() || size < 4) return 0;
  std::size_t tableBytes = data[0] | (data[1] << 8) | (data[2] << 16) | (std::size_t{data[3]} << 24);
  if (tableBytes > size - 4) tableBytes = size - 4;
  const std::uint8_t* memo = data + 4 + tableBytes;
  std::size_t memoBytes = size - 4 - tableBytes;
  if (!fuzzdir::WriteFile("FZ.DBF", data + 4, tableBytes)) return 0;
  fuzzdir::RemoveFile("FZ.DBT");
  fuzzdir::RemoveFile("FZ.FPT");
  if (memoBytes > 0 && (!fuzzdir::WriteFile("FZ.DBT", memo, memoBytes) || !fuzzdir::WriteFile("FZ.FPT", memo, memoBytes))) {
    return 0;
  }

  DBfamOpenFail fail;
  std::string why;
  DBfamTable* t = DBfamOpen(path.c_str(), &fail, &why);
  if (t == nullptr) return 0;
  volatile std::size_t sink = 0;
  for (std::uint32_t n = 1; n <= t->info.recordCount && n <= 64; ++n) {
    const unsigned char* rec = DBfamRecord(t, n);
    if (rec == nullptr) continue;
    sink = sink + DBfamDeleted(rec);
    for (const DBfamField& f : t->fields) {
      DBfamValue v = DBfamDecode(t, f, rec);
      // Touch every byte a value points at, so that a span outside the
      // record is caught.
      for (std::size_t i = 0; i < v.size; ++i) sink = sink + v.data[i];
      sink = sink + std::strlen(v.why);
      if (v.kind != DBfamKind::kMemo) continue;
      DBfamMemoValue m;
      DBfamMemo(t, f, v.block, &m);
      for (std::size_t i = 0; i < m.size; ++i) sink = sink + m.data[i];
      sink = sink + std::strlen(m.why);
    }
  }
  DBfamClose(t);
  return 0;
}
