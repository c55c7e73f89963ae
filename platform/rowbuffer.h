// platform: the row buffer of the export programs' text files.
//
// Owns one 256 KB buffer in which an export gathers its lines as the text
// file holds them (CR LF already in place), so that they leave in large
// pieces through PlatWriteTranslated and no line costs a system call.
// Calls only PlatWriteTranslated, or the drain its owner gives instead
// (a database's copy stream); paratext's and basetext's exports use it.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/platform.h"

class RowBuffer {
 public:
  explicit RowBuffer(int fp) : fp_(fp) {}
  // Where full pieces go instead of a handle: false when they could not.
  using Drain = bool (*)(void* owner, const char* bytes, std::size_t n);
  RowBuffer(Drain drain, void* owner) : fp_(-1), drain_(drain), owner_(owner) {}
  static constexpr std::size_t kSize = 256 * 1024;
  // Room for n more bytes; false when writing out what is held failed.
  bool Reserve(std::size_t n) { return kSize - used_ >= n || Flush(); }
  char* Tail() { return data_.get() + used_; }
  void Advance(std::size_t n) { used_ += n; }
  void Put(char c) { data_[used_++] = c; }
  bool Flush() {
    std::size_t put = 0;
    bool ok = used_ == 0 || (drain_ != nullptr ? drain_(owner_, data_.get(), used_)
                                               : PlatWriteTranslated(fp_, data_.get(), used_, &put) == 0);
    used_ = 0;
    return ok;
  }

 private:
  std::unique_ptr<char[]> data_ = std::make_unique<char[]>(kSize);
  std::size_t used_ = 0;
  int fp_;
  Drain drain_ = nullptr;
  void* owner_ = nullptr;
};
