// Page headers and the footer in the compact protocol. Field ids are the
// format's own.
#include "parquet/metadata.h"

#include "parquet/thrift.h"

namespace parquet {

namespace {

using T = CompactWriter::Type;

constexpr int kOptional = 1;
// Converted types, for readers older than logical types.
constexpr int kConvertedUtf8 = 0;
constexpr int kConvertedDecimal = 5;
constexpr int kConvertedDate = 6;
constexpr int kConvertedInt16 = 16;

// The logical type, a union: one of its fields, itself a struct.
void PutLogicalType(CompactWriter& w, const ColumnDef& c) {
  // Field 10 of the schema element. The cases number their fields from the union's own start, and
  // each closes what it opens, so the final EndStruct ends the union. A date, coming after
  // converted type 6, gives the bytes 4c 6c 00 00: a step of 4, a step of 6 and two stops.
  w.BeginStruct(10);
  switch (c.annotation) {
    case Annotation::kNone: break;
    case Annotation::kString:
      w.BeginStruct(1);
      w.EndStruct();
      break;
    case Annotation::kDecimal:
      w.BeginStruct(5);
      w.I32(1, c.scale);
      w.I32(2, c.precision);
      w.EndStruct();
      break;
    case Annotation::kDate:
      w.BeginStruct(6);
      w.EndStruct();
      break;
    case Annotation::kTimestampMillis:
      w.BeginStruct(8);
      w.Bool(1, false);  // isAdjustedToUTC: the tables hold local times
      w.BeginStruct(2);  // unit
      w.BeginStruct(1);  // MILLIS
      w.EndStruct();
      w.EndStruct();
      w.EndStruct();
      break;
    case Annotation::kInt16:
      w.BeginStruct(10);
      // The width goes out as the raw byte 0x10, not zigzagged as the wider integers are.
      w.I8(1, 16);
      // Signed. The value lies in the field header's type code, and no byte follows it.
      w.Bool(2, true);
      w.EndStruct();
      break;
  }
  w.EndStruct();
}

// Ids 5 (a count of children) is left out, which is what marks the element as a leaf.
void PutSchemaElement(CompactWriter& w, const ColumnDef& c) {
  w.BeginListStruct();
  w.I32(1, static_cast<std::int32_t>(c.physical));
  if (c.physical == Physical::kFixedBytes) w.I32(2, c.fixedLength);
  w.I32(3, kOptional);
  w.Binary(4, c.name);
  // A timestamp not adjusted to UTC has no converted type: the old one
  // means UTC.
  switch (c.annotation) {
    case Annotation::kString: w.I32(6, kConvertedUtf8); break;
    case Annotation::kDecimal: w.I32(6, kConvertedDecimal); break;
    case Annotation::kDate: w.I32(6, kConvertedDate); break;
    case Annotation::kInt16: w.I32(6, kConvertedInt16); break;
    default: break;
  }
  // Scale and precision go out twice: here beside the converted type, and again inside the logical
  // type.
  if (c.annotation == Annotation::kDecimal) {
    w.I32(7, c.scale);
    w.I32(8, c.precision);
  }
  // A union with no field set would say nothing a reader could use, so a plain column leaves it
  // out.
  if (c.annotation != Annotation::kNone) PutLogicalType(w, c);
  w.EndStruct();
}

// The null count is written even when 0, so that a reader can tell no nulls from an unknown
// number.
void PutStatistics(CompactWriter& w, const Statistics& s) {
  w.BeginStruct(12);
  w.I64(3, s.nullCount);
  // Fields 5 and 6 are the bounds whose order the footer's field 7 declares; max has the lower id
  // and so goes first.
  if (s.hasMinMax) {
    w.Binary(5, s.max);
    w.Binary(6, s.min);
  }
  w.EndStruct();
}

void PutChunk(CompactWriter& w, const ChunkRecord& c) {
  w.BeginListStruct();
  // Where the chunk starts: its dictionary page goes into the file ahead of its data pages, when
  // it has one.
  w.I64(2, c.dictionaryPageOffset >= 0 ? c.dictionaryPageOffset : c.dataPageOffset);
  w.BeginStruct(3);
  w.I32(1, static_cast<std::int32_t>(c.physical));
  w.BeginList(2, T::kI32, c.encodings.size());
  for (Encoding e : c.encodings) w.ListI32(static_cast<std::int32_t>(e));
  // The path from the root has a single part, since every column is top-level.
  w.BeginList(3, T::kBinary, 1);
  w.ListBinary(c.path);
  w.I32(4, static_cast<std::int32_t>(c.codec));
  w.I64(5, c.values);
  w.I64(6, c.uncompressedSize);
  w.I64(7, c.compressedSize);
  w.I64(9, c.dataPageOffset);
  if (c.dictionaryPageOffset >= 0) w.I64(11, c.dictionaryPageOffset);
  PutStatistics(w, c.statistics);
  w.EndStruct();
  w.EndStruct();
}

void PutGroup(CompactWriter& w, const GroupRecord& g, int ordinal) {
  w.BeginListStruct();
  w.BeginList(1, T::kStruct, g.chunks.size());
  // Summed while the chunks are written, because the chunk list is field 1 and the totals are
  // fields 2 and 6.
  std::int64_t uncompressed = 0, compressed = 0;
  for (const ChunkRecord& c : g.chunks) {
    PutChunk(w, c);
    uncompressed += c.uncompressedSize;
    compressed += c.compressedSize;
  }
  w.I64(2, uncompressed);
  w.I64(3, g.rows);
  w.I64(5, g.fileOffset);
  w.I64(6, compressed);
  w.I16(7, static_cast<std::int16_t>(ordinal));
  w.EndStruct();
}

}  // namespace

void PutPageHeader(const PageHeader& h, std::string& out) {
  CompactWriter w(out);
  w.I32(1, static_cast<std::int32_t>(h.type));
  w.I32(2, h.uncompressedSize);
  w.I32(3, h.compressedSize);
  // The format keeps a separate struct for each page type: field 5 for data, field 7 for a
  // dictionary, which has no levels to describe.
  if (h.type == PageType::kData) {
    w.BeginStruct(5);
    w.I32(1, h.values);
    w.I32(2, static_cast<std::int32_t>(h.encoding));
    w.I32(3, static_cast<std::int32_t>(Encoding::kRle));
    w.I32(4, static_cast<std::int32_t>(Encoding::kRle));
    w.EndStruct();
  } else {
    w.BeginStruct(7);
    w.I32(1, h.values);
    w.I32(2, static_cast<std::int32_t>(h.encoding));
    w.EndStruct();
  }
  // Ends the outermost struct, which the writer is in from the start without a Begin call.
  w.EndStruct();
}

void PutFooter(const std::vector<ColumnDef>& columns, const std::vector<GroupRecord>& groups,
               std::int64_t rows, const std::string& createdBy, std::string& out) {
  CompactWriter w(out);
  w.I32(1, 2);  // version
  // The schema is a tree laid flat, the root ahead of its children: three columns make a list of
  // four, whose root counts 3.
  w.BeginList(2, T::kStruct, columns.size() + 1);
  // The root: a group of every column.
  w.BeginListStruct();
  w.Binary(4, "schema");
  w.I32(5, static_cast<std::int32_t>(columns.size()));
  w.EndStruct();
  for (const ColumnDef& c : columns) PutSchemaElement(w, c);
  w.I64(3, rows);
  w.BeginList(4, T::kStruct, groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i) PutGroup(w, groups[i], static_cast<int>(i));
  if (!createdBy.empty()) w.Binary(6, createdBy);
  // Min and max follow each type's own order (signed integers, unsigned
  // bytes), which readers trust only when the file says so.
  w.BeginList(7, T::kStruct, columns.size());
  // One entry for each column and none for the root, in schema order. Each is a union holding an
  // empty struct: 1c 00 00.
  for (std::size_t i = 0; i < columns.size(); ++i) {
    w.BeginListStruct();
    w.BeginStruct(1);  // TYPE_ORDER
    w.EndStruct();
    w.EndStruct();
  }
  w.EndStruct();
}

}  // namespace parquet
