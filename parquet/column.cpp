// A column chunk: pages of definition levels and values, a dictionary
// while it pays, and the chunk's statistics.
#include "parquet/column.h"

#include <cmath>
#include <cstring>

#include "parquet/encoding.h"

namespace parquet {

namespace {

// A page header and the allowance for the page that may end: no header
// of ours is near this long.
constexpr std::size_t kHeaderRoom = 64;

std::uint64_t RealBits(double d) {
  std::uint64_t u = 0;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

// Fixed-length decimals are big-endian two's complement: the first byte
// signed, the rest as they come.
bool SignedBytesLess(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return a.size() < b.size();
  auto a0 = static_cast<signed char>(a[0]), b0 = static_cast<signed char>(b[0]);
  if (a0 != b0) return a0 < b0;
  return a.substr(1) < b.substr(1);
}

}  // namespace

ColumnChunk::ColumnChunk(const ColumnDef& column, const Settings& settings, Compressor& compressor)
    : column_(column),
      settings_(settings),
      compressor_(compressor),
      useDictionary_(column.physical != Physical::kBoolean),
      dictionary_(column.physical == Physical::kByteArray),
      dictionaryMode_(useDictionary_),
      body_(compressor.PageBuffer()) {}

std::size_t ColumnChunk::PlainSize(const Cell& c) const {
  if (c.null) return 0;
  switch (column_.physical) {
    case Physical::kBoolean: return 1;  // an eighth, rounded up
    case Physical::kInt32: return 4;
    case Physical::kInt64:
    case Physical::kDouble: return 8;
    case Physical::kByteArray: return 4 + c.bytes.size();
    case Physical::kFixedBytes: return static_cast<std::size_t>(column_.fixedLength);
  }
  return 0;
}

std::size_t ColumnChunk::Growth(const Cell& c) const {
  // A level, and in dictionary form an index of up to five bytes besides
  // the value's bytes in the dictionary.
  std::size_t plain = PlainSize(c);
  return 1 + (dictionaryMode_ ? plain + 5 : plain);
}

std::size_t ColumnChunk::Bytes() const {
  std::size_t n = static_cast<std::size_t>(uncompressed_) + 2 * kHeaderRoom + levels_.size() / 4 + 8;
  if (dictionaryMode_) {
    // Indices a bit wider than the dictionary makes them now, so that a
    // dictionary that doubles within the page stays inside the count, and
    // the hybrid's run headers.
    int width = BitWidth(static_cast<std::uint32_t>(dictionary_.Count())) + 1;
    std::size_t indexed = (indices_.size() * static_cast<std::size_t>(width + 3) + 7) / 8 + 16 +
                          dictionary_.Plain().size();
    // Until a page has been written with it, the dictionary is kept only
    // if it is the smaller form.
    if (!dictionaryUsed_ && pagePlainBytes_ + 8 < indexed) indexed = pagePlainBytes_ + 8;
    return n + indexed;
  }
  n += plain_.size() + 8;
  if (dictionaryUsed_) n += dictionary_.Plain().size();
  return n;
}

std::string_view ColumnChunk::Key(const Cell& c, char* scratch) const {
  switch (column_.physical) {
    case Physical::kInt32: {
      auto v = static_cast<std::uint32_t>(c.integer);
      for (int i = 0; i < 4; ++i) scratch[i] = static_cast<char>(v >> (8 * i));
      return std::string_view(scratch, 4);
    }
    case Physical::kInt64:
    case Physical::kDouble: {
      std::uint64_t v = column_.physical == Physical::kDouble ? RealBits(c.real) : static_cast<std::uint64_t>(c.integer);
      for (int i = 0; i < 8; ++i) scratch[i] = static_cast<char>(v >> (8 * i));
      return std::string_view(scratch, 8);
    }
    default: return c.bytes;
  }
}

void ColumnChunk::PutPlain(const Cell& c) {
  if (column_.physical == Physical::kBoolean) {
    bits_ |= std::uint64_t{c.integer != 0} << bitCount_;
    if (++bitCount_ == 8) {
      plain_.push_back(static_cast<char>(bits_));
      bits_ = 0;
      bitCount_ = 0;
    }
    return;
  }
  if (column_.physical == Physical::kByteArray) PutLittle32(plain_, static_cast<std::uint32_t>(c.bytes.size()));
  char scratch[8];
  plain_.append(Key(c, scratch));
}

void ColumnChunk::Observe(const Cell& c) {
  switch (column_.physical) {
    case Physical::kBoolean:
    case Physical::kInt32:
    case Physical::kInt64: {
      std::int64_t v = column_.physical == Physical::kInt32 ? static_cast<std::int32_t>(c.integer)
                       : column_.physical == Physical::kBoolean ? (c.integer != 0) : c.integer;
      if (!seen_ || v < minInt_) minInt_ = v;
      if (!seen_ || v > maxInt_) maxInt_ = v;
      break;
    }
    case Physical::kDouble:
      // A NaN has no place in an order; readers skip it too.
      if (std::isnan(c.real)) return;
      if (!seen_ || c.real < minReal_) minReal_ = c.real;
      if (!seen_ || c.real > maxReal_) maxReal_ = c.real;
      break;
    case Physical::kByteArray:
    case Physical::kFixedBytes: {
      if (c.bytes.size() > settings_.mostStatisticsBytes) tooLong_ = true;
      if (tooLong_) break;
      bool isSigned = column_.physical == Physical::kFixedBytes && column_.annotation == Annotation::kDecimal;
      bool less = !seen_ || (isSigned ? SignedBytesLess(c.bytes, minBytes_) : c.bytes < std::string_view(minBytes_));
      bool more = !seen_ || (isSigned ? SignedBytesLess(maxBytes_, c.bytes) : c.bytes > std::string_view(maxBytes_));
      if (less) minBytes_.assign(c.bytes);
      if (more) maxBytes_.assign(c.bytes);
      break;
    }
  }
  seen_ = true;
}

bool ColumnChunk::Add(const Cell& c) {
  ++values_;
  levels_.push_back(c.null ? 0 : 1);
  if (c.null) {
    ++nulls_;
  } else {
    if (column_.physical == Physical::kFixedBytes && c.bytes.size() != static_cast<std::size_t>(column_.fixedLength)) {
      error_ = "a value of column " + column_.name + " is " + std::to_string(c.bytes.size()) + " bytes, not " +
               std::to_string(column_.fixedLength);
      return false;
    }
    Observe(c);
    std::size_t plain = PlainSize(c);
    pagePlainBytes_ += plain;
    if (dictionaryMode_) {
      char scratch[8];
      indices_.push_back(dictionary_.Index(Key(c, scratch)));
      chunkPlainBytes_ += plain;
      // Values that hardly repeat show it early: the first page need not
      // fill a large dictionary to learn that it does not pay.
      std::size_t n = indices_.size();
      if (!dictionaryUsed_ && n >= 4096 && (n & (n - 1)) == 0 && !FirstPagePays()) DropDictionary();
    } else {
      PutPlain(c);
    }
  }
  bool full = pagePlainBytes_ >= settings_.pageBytes || levels_.size() >= settings_.mostPageValues ||
              (dictionaryMode_ && dictionary_.Plain().size() > settings_.mostDictionaryBytes);
  return !full || EndPage();
}

bool ColumnChunk::PutPage(PageHeader header, std::string_view body, std::string& to) {
  std::string_view packed;
  if (!compressor_.Compress(body, &packed)) {
    error_ = compressor_.Error();
    return false;
  }
  header.uncompressedSize = static_cast<std::int32_t>(body.size());
  header.compressedSize = static_cast<std::int32_t>(packed.size());
  header_.clear();
  PutPageHeader(header, header_);
  to += header_;
  to.append(packed);
  uncompressed_ += static_cast<std::int64_t>(header_.size() + body.size());
  compressed_ += static_cast<std::int64_t>(header_.size() + packed.size());
  return true;
}

// A dictionary pays while it and the indices into it take fewer bytes
// than the values themselves, and while it stays small enough to read
// at once.
bool ColumnChunk::DictionaryPays() const {
  std::size_t dictionary = dictionary_.Plain().size();
  return dictionary <= settings_.mostDictionaryBytes && dictionary + chunkIndexBytes_ < chunkPlainBytes_;
}

bool ColumnChunk::FirstPagePays() const {
  auto width = static_cast<std::size_t>(BitWidth(static_cast<std::uint32_t>(dictionary_.Count())));
  return dictionary_.Plain().size() + indices_.size() * width / 8 < pagePlainBytes_;
}

// The page so far in plain form, and no dictionary for the chunk.
void ColumnChunk::DropDictionary() {
  for (std::uint32_t i : indices_) plain_.append(dictionary_.PlainOf(i));
  indices_.clear();
  dictionary_.Clear();
  dictionaryMode_ = false;
}

bool ColumnChunk::EndPage() {
  if (levels_.empty()) return true;
  body_.clear();
  body_.append(4, '\0');
  PutHybrid(levels_.data(), levels_.size(), 1, body_);
  SetLittle32(body_.data(), static_cast<std::uint32_t>(body_.size() - 4));
  PageHeader h;
  h.values = static_cast<std::int32_t>(levels_.size());
  // A page of nulls alone before any value has nothing to index.
  bool indexed = dictionaryMode_ && dictionary_.Count() > 0;
  if (indexed) {
    int width = BitWidth(static_cast<std::uint32_t>(dictionary_.Count() - 1));
    std::size_t before = body_.size();
    body_.push_back(static_cast<char>(width));
    PutHybrid(indices_.data(), indices_.size(), width, body_);
    chunkIndexBytes_ += body_.size() - before;
    dictionaryMode_ = DictionaryPays();
    if (!dictionaryMode_ && !dictionaryUsed_) {
      // The first page shows the dictionary does not pay: the chunk has
      // none, and this page is plain like those after it.
      body_.resize(before);
      DropDictionary();
      indexed = false;
    }
  }
  if (indexed) {
    h.encoding = Encoding::kRleDictionary;
    dictionaryUsed_ = true;
  } else {
    if (bitCount_ > 0) plain_.push_back(static_cast<char>(bits_));
    body_ += plain_;
    h.encoding = Encoding::kPlain;
    plainUsed_ = true;
  }
  if (!PutPage(h, body_, pages_)) return false;
  levels_.clear();
  indices_.clear();
  plain_.clear();
  bits_ = 0;
  bitCount_ = 0;
  pagePlainBytes_ = 0;
  return true;
}

Statistics ColumnChunk::Finished() const {
  Statistics s;
  s.nullCount = nulls_;
  if (!seen_ || tooLong_) return s;
  s.hasMinMax = true;
  switch (column_.physical) {
    case Physical::kBoolean:
      s.min.assign(1, static_cast<char>(minInt_));
      s.max.assign(1, static_cast<char>(maxInt_));
      break;
    case Physical::kInt32:
      PutLittle32(s.min, static_cast<std::uint32_t>(minInt_));
      PutLittle32(s.max, static_cast<std::uint32_t>(maxInt_));
      break;
    case Physical::kInt64:
      PutLittle64(s.min, static_cast<std::uint64_t>(minInt_));
      PutLittle64(s.max, static_cast<std::uint64_t>(maxInt_));
      break;
    case Physical::kDouble:
      // A zero bound is written as -0 for the min and +0 for the max, so
      // that a reader's filter keeps both zeros.
      PutLittle64(s.min, RealBits(minReal_ == 0 ? -0.0 : minReal_));
      PutLittle64(s.max, RealBits(maxReal_ == 0 ? 0.0 : maxReal_));
      break;
    case Physical::kByteArray:
    case Physical::kFixedBytes:
      s.min = minBytes_;
      s.max = maxBytes_;
      break;
  }
  return s;
}

bool ColumnChunk::Close(std::int64_t at, ChunkRecord* record) {
  if (!EndPage()) return false;
  dictionaryPage_.clear();
  if (dictionaryUsed_) {
    PageHeader h;
    h.type = PageType::kDictionary;
    h.values = static_cast<std::int32_t>(dictionary_.Count());
    h.encoding = Encoding::kPlain;
    if (!PutPage(h, dictionary_.Plain(), dictionaryPage_)) return false;
  }
  ChunkRecord& r = *record;
  r.physical = column_.physical;
  r.path = column_.name;
  r.codec = settings_.codec;
  r.values = values_;
  r.uncompressedSize = uncompressed_;
  r.compressedSize = compressed_;
  r.encodings.clear();
  // Levels are RLE; the dictionary page itself is plain.
  r.encodings.push_back(Encoding::kRle);
  if (plainUsed_ || dictionaryUsed_) r.encodings.push_back(Encoding::kPlain);
  if (dictionaryUsed_) r.encodings.push_back(Encoding::kRleDictionary);
  r.dictionaryPageOffset = dictionaryUsed_ ? at : -1;
  r.dataPageOffset = at + static_cast<std::int64_t>(dictionaryPage_.size());
  r.statistics = Finished();
  return true;
}

void ColumnChunk::Reset() {
  dictionary_.Clear();
  dictionaryMode_ = useDictionary_;
  dictionaryUsed_ = plainUsed_ = false;
  chunkPlainBytes_ = chunkIndexBytes_ = 0;
  pages_.clear();
  dictionaryPage_.clear();
  uncompressed_ = compressed_ = values_ = nulls_ = 0;
  seen_ = tooLong_ = false;
  minBytes_.clear();
  maxBytes_.clear();
}

}  // namespace parquet
