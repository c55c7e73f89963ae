// parquet: Thrift's compact protocol, the encoding of the footer and of
// every page header. Owns field headers (the id as a delta from the
// previous field of the same struct), zigzag varints, lists and nested
// structs. Calls the byte encodings; called by the metadata.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace parquet {

class CompactWriter {
 public:
  // The protocol's type codes.
  enum Type : std::uint8_t {
    kTrue = 1,
    kFalse = 2,
    kByte = 3,
    kI16 = 4,
    kI32 = 5,
    kI64 = 6,
    kDouble = 7,
    kBinary = 8,
    kList = 9,
    kStruct = 12,
  };

  explicit CompactWriter(std::string& out) : out_(out) {}

  void Bool(int id, bool v) { Field(id, v ? kTrue : kFalse); }
  void I8(int id, std::int8_t v) {
    Field(id, kByte);
    out_.push_back(static_cast<char>(v));
  }
  void I16(int id, std::int16_t v) {
    Field(id, kI16);
    Zigzag(v);
  }
  void I32(int id, std::int32_t v) {
    Field(id, kI32);
    Zigzag(v);
  }
  void I64(int id, std::int64_t v) {
    Field(id, kI64);
    Zigzag(v);
  }
  void Binary(int id, std::string_view v);
  // A struct field: its fields follow, then EndStruct.
  void BeginStruct(int id) {
    Field(id, kStruct);
    Enter();
  }
  // The end of a struct, of a struct in a list, or of the outermost one.
  void EndStruct();
  // A list field of n elements of `type`; then the elements.
  void BeginList(int id, Type type, std::size_t n);
  // Elements of a list.
  void ListI32(std::int32_t v) { Zigzag(v); }
  void ListBinary(std::string_view v);
  void BeginListStruct() { Enter(); }

 private:
  void Field(int id, Type type);
  void Zigzag(std::int64_t v);
  void Enter() {
    outer_.push_back(last_);
    last_ = 0;
  }

  std::string& out_;
  int last_ = 0;
  std::vector<int> outer_;
};

}  // namespace parquet
