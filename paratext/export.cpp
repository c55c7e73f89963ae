// The export: banner, output file, engine start, table open, optional
// structure listing, one line per record, progress every 64th record.
#include "paratext/export.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/px.h"
#include "paratext/valueformat.h"
#include "platform/platform.h"
#include "platform/rowbuffer.h"
#include "textexport/console.h"

namespace paratext {
namespace {

constexpr PXINT16 kTextSize = 512;  // the name and alpha buffers
constexpr PXINT16 kTypeSize = 8;    // the type text buffer
// The most bytes one value and its separator take: an alpha value of the
// widest text the getter can give, every byte a line feed (CR LF), quoted,
// and a comma. The formatters may write past their text within this room
// (a number kMaxNumberText bytes, an alpha value twice its buffer).
constexpr std::size_t kMostFieldBytes = 2 * kTextSize + 2 + 1;
static_assert(kMostFieldBytes >= kMaxNumberText + 1);

void ListStructure(TABLEHANDLE tbl) {
  std::printf("Table File Structure :\n");
  PXINT16 fieldCount = 0;
  PXRECNFLDS(tbl, &fieldCount);
  char fldName[kTextSize];
  char ftype[kTypeSize];
  for (PXINT16 x = 1; x <= fieldCount; ++x) {
    PXFLDNAME(tbl, static_cast<FIELDHANDLE>(x), kTextSize, fldName);
    PXFLDTYPE(tbl, static_cast<FIELDHANDLE>(x), kTypeSize, ftype);
    std::printf("%3d) %6s %s\n", x, ftype, fldName);
  }
}

// What the loop learnt from one field's type text: the text itself (all
// eight bytes of the buffer) and the alpha width it gives. The type text is
// asked for every value, but a field's type does not change between
// records: comparing eight bytes costs less than parsing the width again.
struct KnownType {
  char text[kTypeSize] = {};
  std::size_t width = 0;
};

// The per-record state of the loop; the date parts keep the last decoded
// date, as the getters leave them when a later decode is refused.
struct Fields {
  TABLEHANDLE tbl;
  RECORDHANDLE rec;
  PXINT16 fieldCount;
  char ftype[kTypeSize];
  char alphaText[kTextSize];  // the alpha getter's result, NUL-terminated
  PXINT16 yy, mm, dd;
  std::vector<KnownType> known;  // one a field, sized once before the loop
  std::size_t mostLineBytes;     // the longest line the fields can make
};

// The decimal number after the type letter (25 for A25).
std::size_t TypeWidth(const char* ftype) {
  std::size_t width = 0;
  for (const char* p = ftype + 1; *p >= '0' && *p <= '9'; ++p) width = width * 10 + static_cast<std::size_t>(*p - '0');
  return width;
}

// The alpha width of the type text just returned for field x.
std::size_t AlphaWidth(Fields& f, KnownType& known) {
  if (std::memcmp(known.text, f.ftype, kTypeSize) != 0) {
    std::memcpy(known.text, f.ftype, kTypeSize);
    known.width = TypeWidth(f.ftype);
  }
  return known.width;
}

// One field's value text at `out`; its length. The field's type text is
// asked for every value, before its getter: the export keeps the sequence
// of engine calls it has always made, call for call. Inlined in
// the field loop, so that a record, not each field, pays for the frame.
[[gnu::always_inline]] inline std::size_t FormatField(Fields& f, TABLEHANDLE tbl, RECORDHANDLE rec,
                                                      KnownType* known, FIELDHANDLE x, char* out) {
  PXFLDTYPE(tbl, x, kTypeSize, f.ftype);
  switch (f.ftype[0]) {
    case '$':
    case 'N':
    case 'S': {
      double numeric = 0;
      PXGETDOUB(rec, x, &numeric);
      return FormatNumber(numeric, out);
    }
    case 'A': {
      PXGETALPHA(rec, x, kTextSize, f.alphaText);
      return FormatAlphaText(f.alphaText, kTextSize, AlphaWidth(f, known[x - 1]), out);
    }
    case 'D': {
      DATE dateptr = 0;
      PXGETDATE(rec, x, &dateptr);
      PXDATEDECODE(dateptr, &f.mm, &f.dd, &f.yy);
      // A blank date, or any day before the first, is refused by the
      // decode, which then leaves the parts of an earlier date: nothing
      // is written for it.
      if (dateptr <= 0) return 0;
      return FormatDate(f.yy, f.mm, f.dd, out);
    }
    default: return 0;
  }
}

// Fields from..to at `out`, each followed by a comma; the end of the text.
// The handles and the learnt widths are held in locals: the compiler cannot
// assume that the engine's writes to the buffers in `f` leave them alone,
// and would load them again for every field. The engine's calls are left
// to the compiler to inline: their common paths are inline in the engine
// already, and forcing their full paths in as well makes more instructions
// a record, not fewer.
char* PutFields(Fields& f, PXINT16 from, PXINT16 to, char* out) {
  const TABLEHANDLE tbl = f.tbl;
  const RECORDHANDLE rec = f.rec;
  KnownType* known = f.known.data();
  for (PXINT16 x = from; x <= to; ++x) {
    out += FormatField(f, tbl, rec, known, static_cast<FIELDHANDLE>(x), out);
    *out++ = ',';
  }
  return out;
}

// The most bytes a record line takes: every field at its most, CR LF.
std::size_t MostLineBytes(PXINT16 fieldCount) {
  return static_cast<std::size_t>(fieldCount > 0 ? fieldCount : 0) * kMostFieldBytes + 2;
}

// Lines of at most this many bytes are reserved whole: a sixteenth of the
// buffer, so that the room a reservation leaves unused costs the writes
// little; longer ones field by field, so that the buffer still leaves in
// large pieces however many fields a line holds.
constexpr std::size_t kMostWholeLine = RowBuffer::kSize / 16;

bool WriteRecord(Fields& f, RowBuffer& row) {
  if (f.mostLineBytes <= kMostWholeLine) {
    // The whole line in one reservation; the comma after the last field
    // becomes the line's CR.
    if (!row.Reserve(f.mostLineBytes)) return false;
    char* start = row.Tail();
    char* end = PutFields(f, 1, f.fieldCount, start);
    if (end != start) --end;
    end[0] = '\r';
    end[1] = '\n';
    row.Advance(static_cast<std::size_t>(end + 2 - start));
    return true;
  }
  // Room for one field at a time.
  for (PXINT16 x = 1; x <= f.fieldCount; ++x) {
    if (!row.Reserve(kMostFieldBytes)) return false;
    char* start = row.Tail();
    auto len = static_cast<std::size_t>(PutFields(f, x, x, start) - start);
    row.Advance(x < f.fieldCount ? len : len - 1);
  }
  if (!row.Reserve(2)) return false;
  row.Put('\r');
  row.Put('\n');
  return true;
}

int EngineError(PXCODE code) { return textexport::ReportError(PXERRMSG(code)); }

// Outcome of the record loop.
struct LoopResult {
  bool written = true;  // every line reached the output file
  PXCODE error = 0;     // an engine failure that cut the loop short
};

LoopResult ExportRecords(Fields& f, std::int32_t nRecs, int outFile) {
  LoopResult result;
  RowBuffer row(outFile);
  PXCODE code = PXRECFIRST(f.tbl);
  // An empty table has no first record; any other refusal is a failure.
  if (code != 0) {
    if (code != PXERR_TABLEEMPTY) result.error = code;
    return result;
  }
  bool terminal = PlatConsoleIsTerminal();
  std::int32_t cRec = 0;
  while (true) {
    ++cRec;
    code = PXRECGET(f.tbl, f.rec);
    if (code != 0) {
      result.error = code;
      break;
    }
    if (!WriteRecord(f, row)) {
      result.written = false;
      return result;
    }
    if (cRec % 64 == 0) textexport::ShowProgress(cRec, nRecs, terminal);
    code = PXRECNEXT(f.tbl);
    if (code != 0) {
      if (code != PXERR_ENDOFTABLE) result.error = code;
      break;
    }
  }
  result.written = row.Flush();
  return result;
}

}  // namespace

int RunParatext(int argc, char** argv) {
  std::printf("\nExtract Table File To ASCII Text File v1.3\n\n");
  if (argc < 2) return textexport::ShowUsage(argc, argv, "paratext", "Table File Name");
  std::string textfile = textexport::OutputName(argv[1]);
  int outFile = -1;
  if (PlatOpenTextOut(textfile.c_str(), &outFile) != 0) return textexport::CouldNotOpen(textfile);
  PXINIT();
  auto f = std::make_unique<Fields>();
  PXCODE pxErr = PXTBLOPEN(argv[1], &f->tbl, 0, 0);
  if (pxErr != 0) {
    PlatClose(outFile);
    return EngineError(pxErr);
  }
  if (argc > 2 && std::strcmp(argv[2], "-S") == 0) ListStructure(f->tbl);

  RECORDNUMBER nRecs = 0;
  PXTBLNRECS(f->tbl, &nRecs);
  PXRECNFLDS(f->tbl, &f->fieldCount);
  f->known.resize(static_cast<std::size_t>(f->fieldCount > 0 ? f->fieldCount : 0));
  f->mostLineBytes = MostLineBytes(f->fieldCount);
  PXRECBUFOPEN(f->tbl, &f->rec);
  std::printf("Processing %ld Records\n", static_cast<long>(nRecs));

  LoopResult result = ExportRecords(*f, nRecs, outFile);
  bool closed = PlatClose(outFile) == 0;
  if (!result.written || !closed) return textexport::CouldNotWrite(textfile);
  if (result.error != 0) return EngineError(result.error);
  PXRECBUFCLOSE(f->rec);
  PXTBLCLOSE(f->tbl);
  std::printf("100%% Completed\n");
  return 0;
}

}  // namespace paratext
