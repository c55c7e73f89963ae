// zstd and snappy over one page at a time.
#include "parquet/compress.h"

#include <snappy-c.h>
#include <zstd.h>

namespace parquet {

Compressor::Compressor(Codec codec, int zstdLevel) : codec_(codec), level_(zstdLevel) {
  if (codec_ == Codec::kZstd) zstd_ = ZSTD_createCCtx();
}

Compressor::~Compressor() { ZSTD_freeCCtx(static_cast<ZSTD_CCtx*>(zstd_)); }

bool Compressor::Compress(std::string_view in, std::string_view* out) {
  switch (codec_) {
    case Codec::kNone: *out = in; return true;
    case Codec::kSnappy: {
      std::size_t n = snappy_max_compressed_length(in.size());
      if (buffer_.size() < n) buffer_.resize(n);
      if (snappy_compress(in.data(), in.size(), buffer_.data(), &n) != SNAPPY_OK) {
        error_ = "snappy could not compress a page";
        return false;
      }
      *out = std::string_view(buffer_.data(), n);
      return true;
    }
    case Codec::kZstd: {
      if (zstd_ == nullptr) {
        error_ = "zstd could not make its context (out of memory?)";
        return false;
      }
      std::size_t bound = ZSTD_compressBound(in.size());
      if (buffer_.size() < bound) buffer_.resize(bound);
      std::size_t n = ZSTD_compressCCtx(static_cast<ZSTD_CCtx*>(zstd_), buffer_.data(), buffer_.size(), in.data(),
                                        in.size(), level_);
      if (ZSTD_isError(n)) {
        error_ = std::string("zstd could not compress a page: ") + ZSTD_getErrorName(n);
        return false;
      }
      *out = std::string_view(buffer_.data(), n);
      return true;
    }
  }
  return false;
}

}  // namespace parquet
