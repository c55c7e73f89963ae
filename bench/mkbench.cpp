// mkbench: writes the large tables that bench/run times, with the fixture
// writers of tests/support, so the timed files are built by the same
// independent picture of the formats that the tests use.
//
//   mkbench dbf   FILE RECORDS   the customer table, numbers stored with their
//                                field's decimals (as dBase writes them)
//   mkbench nodec FILE RECORDS   the same fields, numbers that never carry
//                                their field's decimals: integers, one to four
//                                decimals, exponents, mixed per value
//   mkbench db    FILE RECORDS   an unkeyed .DB table of 4 KB blocks
//   mkbench px    FILE RECORDS   the same keyed, with its primary index
//                                (FILE with the extension PX)
//   mkbench dbmax FILE           RECORDS: how many records the largest .DB
//                                table of these fields holds (printed)
//
// A dBase table is written in slices, so memory stays small at any size; a
// .DB table is built whole (at most a few hundred MB at the largest size).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/support/dbfwriter.h"
#include "tests/support/pxwriter.h"

namespace {

// ---- dBase tables: 159 bytes a record ----

const DbfSpec& DbfFields() {
  static const DbfSpec table = [] {
    DbfSpec s;
    s.fields = {{"ID", 'N', 9, 0},     {"NAME", 'C', 30, 0}, {"CITY", 'C', 20, 0},
                {"AMOUNT", 'N', 12, 2}, {"QTY", 'N', 8, 0},  {"BORN", 'D', 8, 0},
                {"ACTIVE", 'L', 1, 0},  {"NOTE", 'C', 60, 0}, {"RATE", 'N', 10, 4}};
    return s;
  }();
  return table;
}

// A small deterministic generator: the same file for the same arguments.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

std::string Fixed(double v, int dp) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", dp, v);
  return buf;
}

// A number as dBase stores it in a field with `dp` decimals.
std::string WithDecimals(std::uint64_t h, int dp, int intDigits) {
  double scale = 1;
  for (int i = 0; i < intDigits; ++i) scale *= 10;
  double v = static_cast<double>(h % 100000000000ull) / 100000000000.0 * scale;
  if (h % 5 == 0) v = -v;
  return Fixed(v, dp);
}

// A number in one of the forms that never match the field's decimals: an
// integer, one to four decimals, or an exponent, chosen per value.
std::string OtherForm(std::uint64_t h, int dp) {
  std::uint64_t g = Mix(h);
  int decimals = static_cast<int>(h % 6);
  if (decimals == dp) decimals = (dp + 1) % 5;
  double v = static_cast<double>(g % 10000000) / 10000.0;
  if (g % 5 == 0) v = -v;
  if (decimals == 5) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2E", v);
    return buf;
  }
  return Fixed(v, decimals);
}

DbfRecord DbfRow(std::uint64_t r, bool nodec) {
  static const char* const names[] = {"Acme Tools", "Baker, Sons & Co", "The \"Corner\" Shop",
                                      "  Delta Inc", "Evergreen Garden Supplies Ltd"};
  static const char* const cities[] = {"Springfield", "North Haverbrook", "Ogdenville", ""};
  std::uint64_t h = Mix(r);
  DbfRecord rec;
  rec.deleted = h % 50 == 0;
  auto num = [&](int field, int dp, int intDigits) {
    std::uint64_t k = Mix(h + static_cast<std::uint64_t>(field));
    return nodec ? OtherForm(k, dp) : WithDecimals(k, dp, intDigits);
  };
  char date[16];
  std::snprintf(date, sizeof date, "%04u%02u%02u", static_cast<unsigned>(1930 + h % 90),
                static_cast<unsigned>(1 + (h >> 8) % 12), static_cast<unsigned>(1 + (h >> 16) % 28));
  rec.values = {nodec ? OtherForm(h, 0) : std::to_string(r),
                names[h % 5],
                cities[(h >> 4) % 4],
                num(1, 2, 7),
                num(2, 0, 6),
                (h >> 20) % 13 == 0 ? std::string() : std::string(date),
                (h >> 24) % 2 ? "T" : "F",
                (h >> 28) % 3 ? std::string() : "call before delivery, \"back door\" at the side",
                num(3, 4, 3)};
  return rec;
}

int WriteDbf(const char* path, std::uint32_t records, bool nodec) {
  DbfSpec table = DbfFields();
  table.recordCount = records;
  table.eofMarker = false;
  std::string head = BuildDbf(table);
  table.recordCount.reset();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  constexpr std::uint32_t kSlice = 20000;
  for (std::uint32_t first = 1; first <= records && out; first += kSlice) {
    table.records.clear();
    for (std::uint32_t r = first; r < first + kSlice && r <= records; ++r) table.records.push_back(DbfRow(r, nodec));
    std::string bytes = BuildDbf(table);
    out.write(bytes.data() + head.size(), static_cast<std::streamsize>(bytes.size() - head.size()));
  }
  out.put(0x1A);
  return out ? 0 : 1;
}

// ---- .DB tables: A30, A20, $, N, S, D, A60 in 4 KB blocks ----

constexpr std::uint8_t kBlockK = 4;

PxTableSpec DbSpec(bool keyed) {
  PxTableSpec t;
  t.fields = {PxAlphaField("Name", 30), PxAlphaField("City", 20), PxCurrencyField("Amount"),
              PxNumberField("Rate"),    PxShortField("Qty"),      PxDateField("Born"),
              PxAlphaField("Note", 60)};
  t.keyFields = keyed ? 1 : 0;
  t.blockSizeK = kBlockK;
  t.tableName = keyed ? "BENCHPX.DB" : "BENCHDB.DB";
  return t;
}

PxRecord DbRow(std::uint32_t r) {
  static const char* const cities[] = {"Springfield", "North Haverbrook", "Ogdenville", ""};
  std::uint64_t h = Mix(r);
  char name[32];
  // Unique and in key order, so the same rows serve the keyed table.
  std::snprintf(name, sizeof name, "Customer %08u%s", r, h % 7 == 0 ? " \"Ltd\"" : "");
  PxRecord rec;
  rec.values = {PxAlpha(name),
                PxAlpha(cities[h % 4]),
                PxNumber(static_cast<double>(static_cast<std::int64_t>(h % 20000000) - 1000000) / 100.0),
                PxNumber(static_cast<double>(h % 1000000) / 7.0),
                PxShort(static_cast<std::int16_t>(h % 30000)),
                h % 17 == 0 ? PxBlank()
                            : PxDate(PxDayNumber(1930 + static_cast<int>(h % 90), 1 + static_cast<int>((h >> 8) % 12),
                                                 1 + static_cast<int>((h >> 16) % 28))),
                PxAlpha((h >> 20) % 3 ? "" : "call before delivery, back door at the side")};
  return rec;
}

// Records of 132 bytes, 4090 bytes of records a block, at most 65535 blocks.
std::uint32_t DbMaxRecords(const PxTableSpec& t) {
  std::size_t size = PxRecordBytes(t, DbRow(1)).size();
  return static_cast<std::uint32_t>((kBlockK * 1024u - 6) / size * 65535u);
}

int WriteDb(const char* path, std::uint32_t records, bool keyed) {
  PxTableSpec t = DbSpec(keyed);
  t.records.reserve(records);
  for (std::uint32_t r = 1; r <= records; ++r) t.records.push_back(DbRow(r));
  WritePxTable(path, t);
  if (keyed) {
    std::string index(path);
    std::string::size_type dot = index.rfind('.');
    if (dot != std::string::npos) index.resize(dot);
    WritePxIndex(index + ".PX", t);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "dbmax") == 0) {
    std::printf("%u\n", DbMaxRecords(DbSpec(false)));
    return 0;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s dbf|nodec|db|px FILE RECORDS, or %s dbmax FILE\n", argv[0], argv[0]);
    return 1;
  }
  std::string kind = argv[1];
  auto records = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
  if (kind == "dbf" || kind == "nodec") return WriteDbf(argv[2], records, kind == "nodec");
  if (kind == "db" || kind == "px") {
    if (records > DbMaxRecords(DbSpec(kind == "px"))) {
      std::fprintf(stderr, "%s: more records than one table holds\n", argv[0]);
      return 1;
    }
    return WriteDb(argv[2], records, kind == "px");
  }
  std::fprintf(stderr, "%s: unknown kind %s\n", argv[0], argv[1]);
  return 1;
}
