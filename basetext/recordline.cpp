// The field plan of a table and the room of its lines.
#include "basetext/recordline.h"

namespace basetext {

std::vector<Column> Columns(const DBdbf_Header* tbl) {
  std::vector<Column> cols;
  std::size_t offset = tbl->Fields->Size;
  for (const DBdbf_Field* f = tbl->Fields->Next; f != nullptr; f = f->Next) {
    cols.push_back({offset, f->Size, f->DP, f->Type});
    offset += f->Size;
  }
  return cols;
}

std::size_t MostLineBytes(const std::vector<Column>& cols, std::size_t limit) {
  std::size_t most = 2;
  for (const Column& c : cols) {
    most += MostBytes(c);
    if (most > limit) return 0;
  }
  return most;
}

}  // namespace basetext
