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
#include <string>
#include <vector>

#include "basetext/fieldformat.h"
#include "dblib/dblib.h"
#include "platform/platform.h"
#include "platform/rowbuffer.h"
#include "textexport/console.h"

namespace basetext {
namespace {

using textexport::CouldNotWrite;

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

// Where a real field's stored bytes stand in a record, and how it is
// written. Built once at the start of the export.
struct Column {
  std::size_t offset;
  std::uint8_t size;
  std::uint8_t dp;
  char type;
};

std::vector<Column> Columns(const DBdbf_Header* tbl) {
  std::vector<Column> cols;
  std::size_t offset = tbl->Fields->Size;
  for (const DBdbf_Field* f = tbl->Fields->Next; f != nullptr; f = f->Next) {
    cols.push_back({offset, f->Size, f->DP, f->Type});
    offset += f->Size;
  }
  return cols;
}

// The record comes from dblib's window, which may be read past the
// record's last field.
static_assert(kReadSlack <= DBrawSlack);

std::size_t FormatValue(const Column& c, const char* record, char* out) {
  return FormatByType(c.type, record + c.offset, c.size, c.dp, out);
}

// The most bytes a field's value and its separator can take.
std::size_t MostBytes(const Column& c) { return MostTypeBytes(c.type, c.size) + 1; }

// The most bytes one line can take, or 0 when that is more than the row
// buffer holds (room is then made field by field).
std::size_t MostLineBytes(const std::vector<Column>& cols) {
  std::size_t most = 2;
  for (const Column& c : cols) {
    most += MostBytes(c);
    if (most > RowBuffer::kSize) return 0;
  }
  return most;
}

// One output line for a record's stored bytes, formatted straight from
// them into the row buffer. A line that may not fit the buffer whole
// makes room field by field.
bool WriteLongRecord(const std::vector<Column>& cols, const char* record, RowBuffer& row) {
  for (std::size_t i = 0; i < cols.size(); ++i) {
    if (!row.Reserve(MostBytes(cols[i]) + 1)) return false;
    row.Advance(FormatValue(cols[i], record, row.Tail()));
    if (i + 1 < cols.size()) row.Put(',');
  }
  if (!row.Reserve(2)) return false;
  row.Put('\r');
  row.Put('\n');
  return true;
}

// Room for the whole line is made once; each value is followed by a
// comma, and the last comma gives way to the line's end. The line's end
// follows the last value, so a table without fields writes nothing at all.
bool WriteRecord(const std::vector<Column>& cols, const char* record, std::size_t lineBytes, RowBuffer& row) {
  if (cols.empty()) return true;
  if (lineBytes == 0) return WriteLongRecord(cols, record, row);
  if (!row.Reserve(lineBytes)) return false;
  char* start = row.Tail();
  char* o = start;
  for (const Column& c : cols) {
    o += FormatValue(c, record, o);
    *o++ = ',';
  }
  --o;
  o[0] = '\r';
  o[1] = '\n';
  row.Advance(static_cast<std::size_t>(o + 2 - start));
  return true;
}

// The record loop. 0, or the exit status after a reported failure.
int ExportRecords(DBdbf_Header* tbl, int fp, const std::string& textfile) {
  RowBuffer row(fp);
  bool terminal = PlatConsoleIsTerminal();
  std::uint32_t total = tbl->RecordCnt;
  std::vector<Column> cols = Columns(tbl);
  std::size_t lineBytes = MostLineBytes(cols);
  std::uint32_t stride = tbl->RecordLength;
  // 64 bits: the last record number may be the largest 32-bit one.
  for (std::uint64_t x = 1; x <= total;) {
    // The values are formatted from the records' bytes where they were
    // read: nothing here needs them in the field buffers.
    std::uint32_t run = 0;
    const char* record = ReadDBrun(tbl, static_cast<std::uint32_t>(x), total, &run);
    if (record == nullptr) {
      if (!row.Flush()) return CouldNotWrite(textfile);
      return textexport::ReportError(DBerror_Text[DBerror]);
    }
    for (std::uint64_t end = x + run; x < end; ++x, record += stride) {
      if (!WriteRecord(cols, record, lineBytes, row)) return CouldNotWrite(textfile);
      if ((x & 63u) == 0) textexport::ShowProgress(static_cast<std::int64_t>(x), total, terminal);
    }
  }
  return row.Flush() ? 0 : CouldNotWrite(textfile);
}

}  // namespace

int RunBasetext(int argc, char** argv) {
  std::printf("\nExtract DBase III+ File To ASCII Text File v1.3\n");
  if (argc < 2) return textexport::ShowUsage(argc, argv, "basetext", "DBase File Name");
  std::string textfile = textexport::OutputName(argv[1]);
  // `basetext SAME.TXT` names the table as its own output: creating the
  // output would empty the table before it is read.
  bool ontoTable = PlatSameFile(textfile.c_str(), DBdbfName(argv[1]).c_str());
  int fp = -1;
  if (ontoTable || PlatOpenTextOut(textfile.c_str(), &fp) != 0) return textexport::CouldNotOpen(textfile);
  DBdbf_Header* tbl = OpenDB(argv[1]);
  if (tbl == nullptr) {
    PlatClose(fp);
    return textexport::ReportError(DBerror_Text[DBerror]);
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

}  // namespace basetext
