// mkbigdbf FILE [RECORDS]: writes a large dBase table for timing basetext:
// about 160 bytes a record of character, numeric (with decimals), date and
// logical fields, 1,000,000 records unless told otherwise.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Writes a 32-byte file head, a 32-byte descriptor for each entry of the field table, then
// fixed-width rows. The table drives the descriptors and the record width, but main formats each
// value by hand, so the order and print widths there must match the table. A row depends only on
// its number and is built in one reused string.
struct Field {
  const char* name;
  char type;
  int size;
  int dp;
};

constexpr Field kFields[] = {
    {"ID", 'N', 8, 0},      {"NAME", 'C', 30, 0},    {"STREET", 'C', 30, 0}, {"CITY", 'C', 20, 0},
    {"AMOUNT", 'N', 12, 2}, {"RATE", 'N', 10, 4},    {"QTY", 'N', 6, 0},     {"BORN", 'D', 8, 0},
    {"PAID", 'D', 8, 0},    {"ACTIVE", 'L', 1, 0},   {"NOTE", 'C', 26, 0},
};

void PutLe(std::string& s, unsigned long v, int n) {
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [RECORDS]\n", argv[0]);
    return 1;
  }
  unsigned long records = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1000000UL;
  constexpr int nFields = sizeof kFields / sizeof kFields[0];
  // Starts at 1 for the deletion flag that precedes the fields; their sizes add 159, which makes
  // 160.
  int width = 1;
  for (const Field& f : kFields) width += f.size;

  std::string head;
  head.push_back(0x03);
  head.append("\x7a\x0c\x14", 3);
  PutLe(head, records, 4);
  // Where the records start: 32 + 32 * 11 + 1 = 385, the final 1 being the 0x0D after the
  // descriptors.
  PutLe(head, 32 + 32 * nFields + 1, 2);
  PutLe(head, static_cast<unsigned long>(width), 2);
  head.append(20, '\0');
  for (const Field& f : kFields) {
    char d[32] = {};
    std::strncpy(d, f.name, 11);
    d[11] = f.type;
    d[16] = static_cast<char>(f.size);
    d[17] = static_cast<char>(f.dp);
    head.append(d, 32);
  }
  head.push_back(0x0D);

  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) return 1;
  std::fwrite(head.data(), 1, head.size(), out);
  std::string rec;
  char buf[64];
  for (unsigned long r = 1; r <= records; ++r) {
    rec.clear();
    rec.push_back(r % 97 == 0 ? '*' : ' ');
    std::snprintf(buf, sizeof buf, "%8lu", r);
    rec += buf;
    // A print width pads but does not cut, so a text longer than its field would shift every later
    // value. The longest name here has 19 characters of the 30.
    std::snprintf(buf, sizeof buf, "%-30s", ("Customer \"" + std::to_string(r % 5000) + "\" Ltd").c_str());
    rec += buf;
    std::snprintf(buf, sizeof buf, "%-30s", (std::to_string(r % 900 + 1) + " Main Street").c_str());
    rec += buf;
    std::snprintf(buf, sizeof buf, "%-20s", r % 3 ? "Springfield" : "Ogdenville");
    rec += buf;
    std::snprintf(buf, sizeof buf, "%12.2f", (static_cast<double>(r % 1000003) - 5000.0) / 7.0);
    rec += buf;
    std::snprintf(buf, sizeof buf, "%10.4f", static_cast<double>(r % 10007) / 13.0);
    rec += buf;
    std::snprintf(buf, sizeof buf, "%6lu", r % 1000);
    rec += buf;
    std::snprintf(buf, sizeof buf, "%04lu%02lu%02lu", 1900 + r % 100, r % 12 + 1, r % 28 + 1);
    rec += buf;
    // Both strings are eight bytes, because a blank date must still fill its field.
    rec += r % 11 ? "19991231" : "        ";
    rec += r % 2 ? "T" : "F";
    std::snprintf(buf, sizeof buf, "%-26s", r % 7 ? "" : "call before delivery");
    rec += buf;
    std::fwrite(rec.data(), 1, rec.size(), out);
  }
  std::fputc(0x1A, out);
  // fclose writes out what is still buffered, so a failure there also gives exit status 1.
  return std::fclose(out) == 0 ? 0 : 1;
}
