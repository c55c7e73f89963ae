// .NDX indexes hung on an open table.
#include <cstdlib>

#include "dblib/dblib.h"
#include "platform/platform.h"

void CloseDBX(DBdbf_Header* hdr, int Index) {
  DBerror = 0;
  if (Index < 1 || Index > 7 || hdr->idx[Index - 1] == nullptr) return;
  DBndx_Header* idx = hdr->idx[Index - 1];
  while (IdxStack* top = idx->tos) {
    idx->tos = top->Next;
    std::free(top);
  }
  PlatClose(idx->fp);
  std::free(idx->Block);
  std::free(idx->Key);
  std::free(idx);
  hdr->idx[Index - 1] = nullptr;
}
