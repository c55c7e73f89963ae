// zstd and snappy over one page at a time.
#include "parquet/compress.h"

#include <snappy-c.h>

#include <cstdint>
#include <zstd.h>

namespace parquet {

Compressor::Compressor(Codec codec, int zstdLevel) : codec_(codec), level_(zstdLevel) {
  if (codec_ == Codec::kZstd) zstd_ = ZSTD_createCCtx();
}

Compressor::~Compressor() { ZSTD_freeCCtx(static_cast<ZSTD_CCtx*>(zstd_)); }

namespace {

// Snappy's block format read as its description gives it: the length as
// a varint, then literals and copies, each after a tag byte whose low two
// bits say which (offsets little-endian). False for bytes that are not
// `expected`.
bool SnappyGives(std::string_view packed, std::string_view expected, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(packed.data());
  const unsigned char* end = p + packed.size();
  std::uint64_t length = 0;
  for (int shift = 0; p < end && shift < 35; shift += 7) {
    length |= std::uint64_t{*p & 0x7fu} << shift;
    if ((*p++ & 0x80) == 0) break;
  }
  if (length != expected.size()) return false;
  out.clear();
  while (p < end) {
    unsigned tag = *p++;
    std::size_t n = 0, offset = 0;
    if ((tag & 3) == 0) {
      n = (tag >> 2) + 1;
      if (n > 60) {
        std::size_t bytes = n - 60;
        if (static_cast<std::size_t>(end - p) < bytes) return false;
        n = 0;
        for (std::size_t i = 0; i < bytes; ++i) n |= std::size_t{p[i]} << (8 * i);
        n += 1;
        p += bytes;
      }
      if (static_cast<std::size_t>(end - p) < n || out.size() + n > length) return false;
      out.append(reinterpret_cast<const char*>(p), n);
      p += n;
      continue;
    }
    std::size_t bytes = (tag & 3) == 1 ? 1 : (tag & 3) == 2 ? 2 : 4;
    if (static_cast<std::size_t>(end - p) < bytes) return false;
    if ((tag & 3) == 1) {
      n = ((tag >> 2) & 7) + 4;
      offset = ((tag >> 5) << 8) | p[0];
    } else {
      n = (tag >> 2) + 1;
      for (std::size_t i = 0; i < bytes; ++i) offset |= std::size_t{p[i]} << (8 * i);
    }
    p += bytes;
    if (offset == 0 || offset > out.size() || out.size() + n > length) return false;
    for (std::size_t i = 0; i < n; ++i) out.push_back(out[out.size() - offset]);
  }
  return out.size() == length && std::string_view(out) == expected;
}

}  // namespace

// Each snappy page is read back, by the format's own rules, before it is
// kept: the snappy of some builds (seen with 1.1.9 on big-endian s390x)
// writes pages that only it reads back as they were, and a file other
// readers read as wrong values must never be left.
bool Compressor::Verified(std::string_view in, std::string_view packed) {
  if (SnappyGives(packed, in, check_)) return true;
  error_ = "the snappy library of this build writes pages that other readers read wrongly: use --compression zstd";
  return false;
}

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
      return Verified(in, *out);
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
