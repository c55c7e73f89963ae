// Any bytes as a .DB table and, after it, its primary index (.PX):
// the descriptor is found by name as a table open finds it (header read,
// consistency checks, primary-index attach and stamp check), its names and
// field layout are asked for, and everything is forgotten again. Nothing
// may crash, read outside the header image, hang or leak; a refusal is an
// engine code.
//
// Input: two bytes (little-endian) giving the length of the .DB part, the
// .DB bytes, then the .PX bytes. Without a .PX part no index file exists.
#include <cstring>

#include "engine/catalogue/rdquery.h"
#include "fuzz/px_fuzz_engine.h"

namespace {

// Reads every name and field position the header gives, so that a name
// pointer or width outside the image shows.
std::uint32_t AskDescriptor(const RD* rd) {
  std::uint32_t sum = static_cast<std::uint32_t>(std::strlen(RFILENAME(rd)));
  for (std::uint16_t i = 1; i <= numFields(rd); ++i) {
    sum += static_cast<std::uint32_t>(std::strlen(FIELDNAME(rd, i)));
    sum += FIELDTYPE(rd, i) + FLDOFFSET(rd, i);
  }
  sum += KEYSIZE(rd) + TCAPACITY(rd);
  if (rd->indexRd != nullptr) sum += std::strlen(RFILENAME(rd->indexRd)) + TCAPACITY(rd->indexRd);
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!pxfuzz::HaveWorkDir() || size < 2) return 0;
  std::size_t dbSize = std::min<std::size_t>(static_cast<std::size_t>(data[0] | (data[1] << 8)), size - 2);
  const std::uint8_t* db = data + 2;
  if (!pxfuzz::WriteFile("FZ.DB", db, dbSize)) return 0;
  std::size_t pxSize = size - 2 - dbSize;
  if (pxSize > 0) {
    if (!pxfuzz::WriteFile("FZ.PX", db + dbSize, pxSize)) return 0;
  } else {
    pxfuzz::RemoveFile("FZ.PX");
  }

  pxfuzz::StartEngine(32);
  volatile std::uint32_t sink = 0;
  (void)FULLFRAME(0, [&] {
    RD* rd = FNDREL(pxfuzz::TableName());
    if (rd == nullptr) return;
    sink = sink + AskDescriptor(rd);
    // A second lookup must come from the chain, not load the file again.
    if (FNDREL(pxfuzz::TableName()) != rd) std::abort();
  });
  pxfuzz::StopEngine();
  return 0;
}
