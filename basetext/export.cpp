// The export: banner, output file, table, optional structure listing, one
// line per record, progress every 64th record.
//
// The output is created (and emptied) before the table is opened, so a
// table that will not open leaves an empty output file behind; only an
// output that is the table file itself is refused before anything is
// created.
#include "basetext/export.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "basetext/fieldformat.h"
#include "dblib/dblib.h"
#include "platform/platform.h"

namespace {

// Lines are gathered here and leave in large pieces.
class RowBuffer {
 public:
  explicit RowBuffer(int fp) : fp_(fp) {}
  static constexpr std::size_t kSize = 256 * 1024;
  // Room for n more bytes; false when writing out what is held failed.
  bool Reserve(std::size_t n) { return kSize - used_ >= n || Flush(); }
  char* Tail() { return data_.get() + used_; }
  void Advance(std::size_t n) { used_ += n; }
  void Put(char c) { data_[used_++] = c; }
  bool Flush() {
    std::size_t put = 0;
    bool ok = used_ == 0 || PlatWrite(fp_, data_.get(), used_, &put) == 0;
    used_ = 0;
    return ok;
  }

 private:
  std::unique_ptr<char[]> data_ = std::make_unique<char[]>(kSize);
  std::size_t used_ = 0;
  int fp_;
};

std::string OutputName(const char* arg) {
  std::string name(arg);
  std::string::size_type dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  return name + ".TXT";
}

std::string StoredName(const DBdbf_Field* f) {
  return std::string(f->Name, strnlen(f->Name, sizeof f->Name));
}

void ListStructure(const DBdbf_Header* tbl) {
  std::printf("DBase File Structure :\n");
  for (const DBdbf_Field* f = tbl->Fields->Next; f != nullptr; f = f->Next) {
    std::string name = StoredName(f);
    if (f->Type == 'N') {
      std::printf("%-10s %3d.%1d %c\n", name.c_str(), f->Size, f->DP, f->Type);
    } else {
      std::printf("%-10s %3d   %c\n", name.c_str(), f->Size, f->Type);
    }
  }
}

std::size_t FormatValue(const DBdbf_Field* f, char* out) {
  switch (f->Type) {
    case 'N': return FormatNumber(f->Data, f->Size, f->DP, out);
    case 'D': return FormatDate(f->Data, f->Size, out);
    default: return FormatText(f->Data, f->Size, out);
  }
}

// The most bytes a field's value and its separator can take.
std::size_t MostBytes(const DBdbf_Field* f) {
  switch (f->Type) {
    case 'N': return kMaxValueText + 1;
    case 'D': return 21;
    default: return std::size_t{f->Size} + 3;
  }
}

// The most bytes one line can take, or 0 when that is more than the row
// buffer holds (room is then made field by field).
std::size_t MostLineBytes(const DBdbf_Header* tbl) {
  std::size_t most = 1;
  for (const DBdbf_Field* f = tbl->Fields->Next; f != nullptr; f = f->Next) {
    most += MostBytes(f);
    if (most > RowBuffer::kSize) return 0;
  }
  return most;
}

// One output line for the record in the table's buffers.
bool WriteRecord(const DBdbf_Header* tbl, std::size_t lineBytes, RowBuffer& row) {
  if (lineBytes != 0 && !row.Reserve(lineBytes)) return false;
  for (const DBdbf_Field* f = tbl->Fields->Next; f != nullptr; f = f->Next) {
    if (lineBytes == 0 && !row.Reserve(MostBytes(f))) return false;
    row.Advance(FormatValue(f, row.Tail()));
    row.Put(f->Next != nullptr ? ',' : '\n');
  }
  return true;
}

void ShowProgress(std::uint32_t x, std::uint32_t total, bool terminal) {
  int percent = static_cast<int>(std::uint64_t{x} * 100u / total);
  std::printf("%3d%% Completed\r", percent);
  if (terminal) std::fflush(stdout);
}

int CouldNotWrite(const std::string& textfile) {
  std::printf("%s Could Not Be Written\n", textfile.c_str());
  return 1;
}

// The record loop. 0, or the exit status after a reported failure.
int ExportRecords(DBdbf_Header* tbl, int fp, const std::string& textfile) {
  RowBuffer row(fp);
  bool terminal = PlatConsoleIsTerminal();
  std::uint32_t total = tbl->RecordCnt;
  std::size_t lineBytes = MostLineBytes(tbl);
  for (std::uint32_t x = 1; x != 0 && x <= total; ++x) {
    if (!ReadDB(tbl, x)) {
      if (!row.Flush()) return CouldNotWrite(textfile);
      std::printf("Error: [%s]\n", DBerror_Text[DBerror]);
      return 1;
    }
    if (!WriteRecord(tbl, lineBytes, row)) return CouldNotWrite(textfile);
    if ((x & 63u) == 0) ShowProgress(x, total, terminal);
  }
  return row.Flush() ? 0 : CouldNotWrite(textfile);
}

}  // namespace

int RunBasetext(int argc, char** argv) {
  std::printf("\nExtract DBase III+ File To ASCII Text File v1.3\n");
  if (argc < 2) {
    std::printf("Usage %s <DBase File Name> [-S]\n", argc > 0 ? argv[0] : "basetext");
    return 1;
  }
  std::string textfile = OutputName(argv[1]);
  // `basetext SAME.TXT` names the table as its own output: creating the
  // output would empty the table before it is read.
  bool ontoTable = PlatSameFile(textfile.c_str(), DBdbfName(argv[1]).c_str());
  int fp = -1;
  if (ontoTable || PlatOpenTextOut(textfile.c_str(), &fp) != 0) {
    std::printf("%s Could Not Be Opened\n", textfile.c_str());
    return 1;
  }
  DBdbf_Header* tbl = OpenDB(argv[1]);
  if (tbl == nullptr) {
    PlatClose(fp);
    std::printf("Error: [%s]\n", DBerror_Text[DBerror]);
    return 1;
  }
  if (argc > 2 && std::strcmp(argv[2], "-S") == 0) ListStructure(tbl);
  std::printf("Processing %ld Records\n", static_cast<long>(tbl->RecordCnt));

  int status = ExportRecords(tbl, fp, textfile);
  bool closed = PlatClose(fp) == 0;
  CloseDB(tbl);
  if (status != 0) return status;
  if (!closed) return CouldNotWrite(textfile);
  std::printf("\n");
  return 0;
}
