#include "engine/records/fieldvalue.h"

#include <array>
#include <bit>
#include <cstring>
#include <span>

#include "bytes/shortcopy.h"
#include "bytes/textrule.h"
#include "engine/tables/handles.h"
#include "engine/catalogue/rdquery.h"
#include "engine/core/errors.h"
#include "engine/core/frame.h"
#include "engine/records/encoding.h"
#include "engine/catalogue/fieldtypes.h"
#include "engine/records/recbuf.h"
#include "engine/storage/rd.h"

namespace {

std::uint8_t KindFamily(std::int16_t kind) {
  switch (kind) {
    case KIND_ALPHA: return 1;
    case KIND_DATE: return 3;
    default: return 2;
  }
}

template <typename T>
void Put(void* dst, T value) {
  std::memcpy(dst, &value, sizeof value);
}

// What eight zero bytes decode to in each kind: the blank values.
void PutBlank(void* dst, std::int16_t kind) {
  constexpr std::array<std::uint8_t, 8> zeros{};
  switch (kind) {
    case KIND_ALPHA: static_cast<char*>(dst)[0] = '\0'; break;
    case KIND_DATE:
    case KIND_LONG: Put(dst, LODECODE(std::span<const std::uint8_t, 4>(zeros.data(), 4))); break;
    case KIND_SHORT: Put(dst, SHDECODE(std::span<const std::uint8_t, 2>(zeros.data(), 2))); break;
    default: Put(dst, FLDECODE(std::span<const std::uint8_t, 8>(zeros))); break;
  }
}

std::int16_t PutBlankDouble(void* dst) {
  PutBlank(dst, KIND_DOUBLE);
  return 1;
}

std::int16_t Short(const std::uint8_t* b) { return SHDECODE(std::span<const std::uint8_t, 2>(b, 2)); }
std::int32_t Long(const std::uint8_t* b) { return LODECODE(std::span<const std::uint8_t, 4>(b, 4)); }
double Double(const std::uint8_t* b) { return FLDECODE(std::span<const std::uint8_t, 8>(b, 8)); }
bool IsFloat(std::uint8_t type) { return type == FT_CURRENCY || type == FT_NUMBER; }

std::int16_t Mismatch() { return SETPXERROR(PXERR_TYPEMISMATCH); }

std::int16_t AsShort(void* dst, const std::uint8_t* b, std::uint8_t type) {
  std::int16_t v = 0;
  if (type == FT_SHORT) {
    v = Short(b);
  } else if (type == FT_LONG) {
    std::int32_t l = Long(b);
    if (l < INT16_MIN || l > INT16_MAX) return SETPXERROR(PXERR_OUTOFRANGE);
    v = static_cast<std::int16_t>(l);
  } else if (!IsFloat(type)) {
    return Mismatch();
  } else if (DOUBTOINT(Double(b), &v) == 0) {
    return 0;
  }
  Put(dst, v);
  return 1;
}

std::int16_t AsLong(void* dst, const std::uint8_t* b, std::uint8_t type) {
  std::int32_t v = 0;
  if (type == FT_SHORT) {
    v = Short(b);
  } else if (type == FT_LONG) {
    v = Long(b);
  } else if (!IsFloat(type)) {
    return Mismatch();
  } else if (DOUBTOLONG(Double(b), &v) == 0) {
    return 0;
  }
  Put(dst, v);
  return 1;
}

std::int16_t AsDouble(void* dst, const std::uint8_t* b, std::uint8_t type) {
  if (type == FT_SHORT) {
    Put(dst, static_cast<double>(Short(b)));
  } else if (type == FT_LONG) {
    Put(dst, static_cast<double>(Long(b)));
  } else if (IsFloat(type)) {
    Put(dst, Double(b));
  } else {
    return Mismatch();
  }
  return 1;
}

std::uint64_t Word(const std::uint8_t* at) {
  std::uint64_t word;
  std::memcpy(&word, at, 8);
  return word;
}

// Ends a text copy: the bytes from `from` to the NUL at n (fewer than
// sixteen), then the NUL; nothing past them is written. Returns n.
std::size_t EndText(char* dst, const std::uint8_t* src, std::size_t from, std::size_t n) {
  bytes::CopyUnder16(dst + from, src + from, n - from);
  dst[n] = '\0';
  return n;
}

// The characters up to the first NUL within the width, NUL-terminated.
std::int16_t AsAlpha(void* dst, const std::uint8_t* b, std::uint8_t type, std::uint8_t width) {
  if (type != FT_ALPHA) return Mismatch();
  (void)COPYTEXT(static_cast<char*>(dst), b, width);
  return 1;
}

// Every other read: the blank test, the stored width, then the
// conversion. Kept out of line so that the common reads above stay short.
[[gnu::noinline]] std::int16_t DecodeOther(void* dst, std::int16_t kind, const std::uint8_t* bytes,
                                           std::uint8_t type, std::uint8_t width) {
  if (NULLP(std::span<const std::uint8_t>(bytes, width))) {
    PutBlank(dst, kind);
    return 1;
  }
  // A number or date whose header gives it another width cannot be
  // decoded without reading past the field. The header's load refuses
  // such a field; this stays as the guard of the read itself.
  std::uint8_t stored = STOREDWIDTH(type);
  if (stored != 0 && stored != width) return SETPXERROR(PXERR_TABLECORRUPTED);
  switch (kind) {
    case KIND_ALPHA: return AsAlpha(dst, bytes, type, width);
    case KIND_DATE:
      if (type != FT_DATE) return Mismatch();
      Put(dst, Long(bytes));
      return 1;
    case KIND_SHORT: return AsShort(dst, bytes, type);
    case KIND_LONG: return AsLong(dst, bytes, type);
    case KIND_DOUBLE: return AsDouble(dst, bytes, type);
    default: return Mismatch();
  }
}

// The checks every getter makes before it reads: the record handle (104,
// 76; its table becomes the current table), the field handle (75) and,
// unless family is 0, the field's family (30). The field's entry with
// *bytes set to where it lies in the buffer, or null with the code set.
// The buffer belongs to the table the record handle's check made current,
// so the look-up is that table's.
[[gnu::always_inline]] inline const FIELDDESC* CheckedField(RECORDHANDLE rh, FIELDHANDLE fh, std::uint8_t family,
                                                             FIELDDESC* spare, const std::uint8_t** bytes) {
  // The buffer the record check finds is the one the value is read from.
  std::uint8_t* record = OPENRECBUF(rh);
  if (record == nullptr) [[unlikely]] {
    (void)ISVALIDRECHANDLEFULL(rh);
    return nullptr;
  }
  if (ISVALIDHANDLE(RECTBLLIST[rh - 1u]) == 0) return nullptr;
  if (fh - 1u >= numFields(CURRRD)) {  // field handle 0 wraps round past every count
    SETPXERROR(PXERR_INVALIDFIELDHANDLE);
    return nullptr;
  }
  const FIELDDESC* field = FIELDENTRY(CURRRD, fh, spare);
  if (family != 0 && field->family != family) {
    Mismatch();
    return nullptr;
  }
  *bytes = record + field->offset;
  return field;
}

// DECODEVALFORFIELD, made part of each getter, whose kind is fixed: only
// that kind's tests remain.
[[gnu::always_inline]] inline std::int16_t Decode(void* dst, std::int16_t kind, const std::uint8_t* bytes,
                                                  std::uint8_t type, std::uint8_t width) {
  // A number read as a double, a date as a date and an alpha field as text
  // need no blank test: zero bytes give the blank value of their kind by
  // themselves (the all-ones double, the lowest day, the empty text).
  if (kind == KIND_DOUBLE && IsFloat(type) && width == 8) {
    Put(dst, Double(bytes));
    return 1;
  }
  if (kind == KIND_DATE && type == FT_DATE && width == 4) {
    Put(dst, Long(bytes));
    return 1;
  }
  if (kind == KIND_ALPHA && type == FT_ALPHA) return AsAlpha(dst, bytes, type, width);
  // A short or long read as a double: zero bytes are the one stored form
  // whose value would come out wrong, so they alone are tested.
  if (kind == KIND_DOUBLE && type == FT_SHORT && width == 2) {
    if ((bytes[0] | bytes[1]) == 0) return PutBlankDouble(dst);
    Put(dst, static_cast<double>(Short(bytes)));
    return 1;
  }
  if (kind == KIND_DOUBLE && type == FT_LONG && width == 4) {
    if ((bytes[0] | bytes[1] | bytes[2] | bytes[3]) == 0) return PutBlankDouble(dst);
    Put(dst, static_cast<double>(Long(bytes)));
    return 1;
  }
  return DecodeOther(dst, kind, bytes, type, width);
}

// A getter given no place for its result refuses with 33, as the engine's
// other calls do, before anything is read.
bool HasPlace(const void* out) {
  if (out != nullptr) [[likely]]
    return true;
  SETPXERROR(PXERR_INVALIDARG);
  return false;
}

template <typename T>
PXCODE Get(RECORDHANDLE rh, FIELDHANDLE fh, std::int16_t kind, T* out) {
  if (INITPXIF(0) && HasPlace(out)) {
    FIELDDESC spare;
    const std::uint8_t* bytes = nullptr;
    if (const FIELDDESC* field = CheckedField(rh, fh, KindFamily(kind), &spare, &bytes)) {
      T value{};
      if (Decode(&value, kind, bytes, field->type, field->width)) *out = value;
    }
  }
  return EXITPXIF();
}

}  // namespace

std::int16_t DECODEVALFORFIELD(void* dst, std::int16_t kind, const std::uint8_t* bytes,
                               std::uint8_t type, std::uint8_t width) {
  return Decode(dst, kind, bytes, type, width);
}


std::int16_t DOUBTOINT(double value, std::int16_t* out) {
  // A value outside the range (or not a number) converts to 0 and so
  // cannot compare equal to itself afterwards.
  std::int16_t v = value >= -32767.0 && value <= 32767.0 ? static_cast<std::int16_t>(value) : 0;
  if (static_cast<double>(v) != value) return SETPXERROR(PXERR_OUTOFRANGE);
  *out = v;
  return 1;
}

std::int16_t DOUBTOLONG(double value, std::int32_t* out) {
  std::int32_t v = value >= -2147483647.0 && value <= 2147483647.0 ? static_cast<std::int32_t>(value) : 0;
  if (static_cast<double>(v) != value) return SETPXERROR(PXERR_OUTOFRANGE);
  *out = v;
  return 1;
}

std::size_t COPYTEXT(char* dst, const std::uint8_t* src, std::uint8_t width) {
  // One pass: whole pieces of sixteen (or eight) are copied while no NUL is
  // among them; the piece that holds the NUL, or the field's last piece,
  // which overlaps bytes already copied and so holds no NUL before them,
  // ends the text. No byte outside the field is read.
  std::size_t at = 0;
#if defined(__SSE2__)
  for (; at + 16 <= width; at += 16) {
    __m128i piece = bytes::Load16(src + at);
    if (unsigned z = bytes::NulBytes(piece))
      return EndText(dst, src, at, at + static_cast<std::size_t>(std::countr_zero(z)));
    bytes::Store16(dst + at, piece);
  }
  if (at < width && width >= 16) {
    unsigned z = bytes::NulBytes(bytes::Load16(src + width - 16)) >> (16 - (width - at));
    return EndText(dst, src, at, z != 0 ? at + static_cast<std::size_t>(std::countr_zero(z)) : width);
  }
#endif
  for (; at + 8 <= width; at += 8) {
    std::uint64_t word = Word(src + at);
    if (std::size_t z = bytes::FirstZeroByte(word); z < 8) return EndText(dst, src, at, at + z);
    std::memcpy(dst + at, &word, 8);
  }
  if (at < width && width >= 8) {
    std::size_t z = bytes::FirstZeroByte(Word(src + width - 8));
    return EndText(dst, src, at, z < 8 ? width - 8 + z : width);
  }
  // A field of fewer than eight bytes: one by one.
  for (; at < width && src[at] != 0; ++at) dst[at] = static_cast<char>(src[at]);
  dst[at] = '\0';
  return at;
}

extern "C" {

PXCODE PXGETSHORT(RECORDHANDLE rh, FIELDHANDLE fh, PXINT16* value) { return Get(rh, fh, KIND_SHORT, value); }
PXCODE PXGETLONG(RECORDHANDLE rh, FIELDHANDLE fh, PXINT32* value) { return Get(rh, fh, KIND_LONG, value); }
PXCODE PXGETDOUB(RECORDHANDLE rh, FIELDHANDLE fh, double* value) { return Get(rh, fh, KIND_DOUBLE, value); }
PXCODE PXGETDATE(RECORDHANDLE rh, FIELDHANDLE fh, DATE* value) { return Get(rh, fh, KIND_DATE, value); }

PXCODE PXGETALPHA(RECORDHANDLE rh, FIELDHANDLE fh, PXINT16 bufSize, char* buf) {
  if (INITPXIF(0) && HasPlace(buf)) {
    FIELDDESC spare;
    const std::uint8_t* bytes = nullptr;
    if (const FIELDDESC* field = CheckedField(rh, fh, 1, &spare, &bytes)) {
      if (bufSize > field->width) {
        // Whatever the field holds fits the caller's buffer, so it goes
        // there directly: the same bytes the copy through the getter's own
        // buffer would leave, and nothing written when the read is refused.
        (void)Decode(buf, KIND_ALPHA, bytes, field->type, field->width);
      } else {
        std::array<char, ALPHABUFSIZE> text;  // the getter NUL-terminates what it writes
        if (Decode(text.data(), KIND_ALPHA, bytes, field->type, field->width))
          BUFCOPY(buf, text.data(), bufSize);
      }
    }
  }
  return EXITPXIF();
}

PXCODE PXFLDBLANK(RECORDHANDLE rh, FIELDHANDLE fh, PXINT16* blank) {
  if (INITPXIF(0) && HasPlace(blank)) {
    FIELDDESC spare;
    const std::uint8_t* bytes = nullptr;
    if (const FIELDDESC* field = CheckedField(rh, fh, 0, &spare, &bytes))
      *blank = NULLP(std::span<const std::uint8_t>(bytes, field->width)) ? 1 : 0;
  }
  return EXITPXIF();
}

}  // extern "C"
