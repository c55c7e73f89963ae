// The compact protocol's fields, lists and structs.
#include "parquet/thrift.h"

#include "parquet/encoding.h"

namespace parquet {

// Appends fields straight to the string, each header holding the step from the previous id when
// that is 1 to 15, and the full id otherwise. last_ is that previous id within the open struct;
// Enter stacks it and EndStruct brings it back, so a nested struct must be closed before its
// parent's next field.
void CompactWriter::Field(int id, Type type) {
  int delta = id - last_;
  if (delta > 0 && delta <= 15) {
    out_.push_back(static_cast<char>((delta << 4) | type));
  } else {
    out_.push_back(static_cast<char>(type));
    Zigzag(id);
  }
  last_ = id;
}

void CompactWriter::Zigzag(std::int64_t v) {
  auto u = static_cast<std::uint64_t>(v);
  // The sign moves to the lowest bit, so 0, -1, 1, -2 become 0, 1, 2, 3 and small negatives stay
  // one byte long.
  PutVarint(out_, (u << 1) ^ (v < 0 ? ~std::uint64_t{0} : 0));
}

void CompactWriter::Binary(int id, std::string_view v) {
  Field(id, kBinary);
  ListBinary(v);
}

void CompactWriter::ListBinary(std::string_view v) {
  PutVarint(out_, v.size());
  out_.append(v);
}

void CompactWriter::BeginList(int id, Type type, std::size_t n) {
  Field(id, kList);
  if (n < 15) {
    out_.push_back(static_cast<char>((n << 4) | type));
  } else {
    out_.push_back(static_cast<char>(0xf0 | type));
    PutVarint(out_, n);
  }
}

void CompactWriter::EndStruct() {
  out_.push_back(0);  // the stop field
  if (outer_.empty()) return;
  last_ = outer_.back();
  outer_.pop_back();
}

}  // namespace parquet
