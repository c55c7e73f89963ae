// parquet: page compression. Owns the codecs' contexts and output
// buffer. Calls libzstd and libsnappy; called by the column chunks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "parquet/parquet.h"

namespace parquet {

class Compressor {
 public:
  Compressor(Codec codec, int zstdLevel);
  ~Compressor();
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  // The page's bytes compressed, valid until the next call (the input
  // itself when there is no codec); false with the codec's own words in
  // Error() when it fails.
  bool Compress(std::string_view in, std::string_view* out);
  const std::string& Error() const { return error_; }
  // Where a column makes the page it is about to compress: one buffer
  // for every column of the file, since pages are made one at a time.
  std::string& PageBuffer() { return page_; }

 private:
  bool Verified(std::string_view in, std::string_view packed);

  Codec codec_;
  int level_;
  void* zstd_ = nullptr;  // ZSTD_CCtx, made once
  std::string buffer_;
  std::string page_;
  std::string check_;  // a snappy page read back
  std::string error_;
};

}  // namespace parquet
