// platform: the row buffer of the export programs' text files.
//
// Owns one 256 KB buffer in which an export gathers its lines as the text
// file holds them (CR LF already in place), so that they leave in large
// pieces through PlatWriteTranslated and no line costs a system call.
// Calls only PlatWriteTranslated; paratext's and basetext's exports use it.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/platform.h"

class RowBuffer {
 public:
  explicit RowBuffer(int fp) : fp_(fp) {}
  static constexpr std::size_t kSize = 256 * 1024;
  // Room for n more bytes; false when writing out what is held failed.
  bool Reserve(std::size_t n) { return kSize - used_ >= n || Flush(); }
  char* Tail() { return data_.get() + used_; }
  void Advance(std::size_t n) { used_ += n; }
  void Put(char c) { data_[used_++] = c; }
  bool Flush() {
    std::size_t put = 0;
    bool ok = used_ == 0 || PlatWriteTranslated(fp_, data_.get(), used_, &put) == 0;
    used_ = 0;
    return ok;
  }

 private:
  std::unique_ptr<char[]> data_ = std::make_unique<char[]>(kSize);
  std::size_t used_ = 0;
  int fp_;
};
