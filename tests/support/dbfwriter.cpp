/*
 * Turns a DbfSpec into the bytes of a .DBF file and moves such bytes to and from disk. BuildDbf
 * works out the layout from the field list, then appends header, field descriptors, terminator and
 * records in file order. Header numbers given in the spec replace the computed ones while the body
 * stays as it is, so a spec can describe a file that contradicts itself. WriteFile stores the
 * bytes and then passes them to KeepCopy, whose counter carries over from one write to the next.
 */
#include "tests/support/dbfwriter.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

void PutLe(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::string DbfCell(const DbfField& f, const std::string& value) {
  std::size_t size = static_cast<std::size_t>(f.size);
  std::string v = value.substr(0, size);
  std::string pad(size - v.size(), ' ');
  return f.type == 'N' ? pad + v : v + pad;
}

std::string BuildDbf(const DbfSpec& desc) {
  std::size_t widths = 0;
  for (const DbfField& f : desc.fields) widths += static_cast<std::size_t>(f.size);
  // Three fields give 32 + 96 + 1 = 129, which is also the offset of the first record.
  std::uint32_t headerBytes = static_cast<std::uint32_t>(32 + 32 * desc.fields.size() + 1);

  std::string out;
  out.push_back(0x03);                              // dBase III, no memo
  out.append("\x5c\x0c\x14", 3);                    // last update 1992-12-20
  PutLe(out, desc.recordCount.value_or(static_cast<std::uint32_t>(desc.records.size())), 4);
  PutLe(out, desc.startOffset.value_or(static_cast<std::uint16_t>(headerBytes)), 2);
  PutLe(out, desc.recordLength.value_or(static_cast<std::uint16_t>(1 + widths)), 2);
  out.append(20, '\0');

  for (const DbfField& f : desc.fields) {
    // A name of 11 bytes fills its slot with no zero byte after it.
    std::string name = f.name.substr(0, 11);
    name.resize(11, '\0');
    out += name;
    out.push_back(f.type);
    out.append(4, '\0');
    out.push_back(static_cast<char>(f.size));
    out.push_back(static_cast<char>(f.dp));
    out.append(14, '\0');
  }
  out.push_back(0x0D);

  for (const DbfRecord& r : desc.records) {
    // Raw bytes bring their own deletion mark and may have any length, so a short or long one
    // shifts every record after it.
    if (r.raw) {
      out += *r.raw;
      continue;
    }
    out.push_back(r.deleted ? '*' : ' ');
    for (std::size_t i = 0; i < desc.fields.size(); ++i) {
      out += DbfCell(desc.fields[i], i < r.values.size() ? r.values[i] : std::string());
    }
  }
  if (desc.eofMarker) out.push_back(0x1A);
  // The cut comes last, so the header still describes the whole file; a limit at or past the end
  // changes nothing.
  if (desc.truncateAt && *desc.truncateAt < out.size()) out.resize(*desc.truncateAt);
  return out;
}

namespace {

// With TABLE_FIXTURE_COPIES set to a folder, every file a test writes is
// also copied there, so that one test can run another program on every
// table a suite makes: each file in a folder of its own
// (<pid>-<n>/<name>), a primary index (.PX) beside the table written
// before it.
void KeepCopy(const std::string& path, const std::string& bytes) {
  const char* root = std::getenv("TABLE_FIXTURE_COPIES");
  if (root == nullptr || *root == '\0') return;
  static int seq = 0;
  std::filesystem::path leaf = std::filesystem::path(path).filename();
  std::string ext = leaf.extension().string();
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // CUST.DB raises the counter to 1 and a CUST.PX after it stays at 1, so both share a folder. An
  // index written before anything else still gets folder 1.
  if (ext != ".PX" || seq == 0) ++seq;
  std::filesystem::path dir = std::filesystem::path(root) / (std::to_string(getpid()) + "-" + std::to_string(seq));
  std::filesystem::create_directories(dir);
  std::ofstream f(dir / leaf, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // One test covers a failed open and a failed write, since both leave the stream in a failed
  // state.
  if (!f) throw std::runtime_error("cannot write " + path);
  KeepCopy(path, bytes);
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
