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

#include "basetext/recordline.h"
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

// Room for the whole line is made once. The line's end follows the last
// value, so a table without fields writes nothing at all.
bool WriteRecord(const std::vector<Column>& cols, const char* record, std::size_t lineBytes, RowBuffer& row) {
  if (cols.empty()) return true;
  if (lineBytes == 0) return WriteLongRecord(cols, record, row);
  if (!row.Reserve(lineBytes)) return false;
  row.Advance(FormatLine(cols, record, row.Tail()));
  return true;
}

// The record loop. 0, or the exit status after a reported failure.
int ExportRecords(DBdbf_Header* tbl, int fp, const std::string& textfile) {
  RowBuffer row(fp);
  bool terminal = PlatConsoleIsTerminal();
  std::uint32_t total = tbl->RecordCnt;
  std::vector<Column> cols = Columns(tbl);
  std::size_t lineBytes = MostLineBytes(cols, RowBuffer::kSize);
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
