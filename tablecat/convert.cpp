// One table from its reader through its writer.
#include "tablecat/convert.h"

#include <cstdint>

#include "tablecat/progress.h"
#include "tablecat/reader.h"
#include "tablecat/warnings.h"
#include "tablecat/writer.h"

// Pulls rows one at a time from the reader into the writer, whose output goes through a sink on
// `fd`. A failure to open the table or choose its fields returns before the sink exists. Later
// failures still pass through End, Finish and the warnings report before the result is decided.
int ConvertTable(const std::string& path, const std::string& name, int fd, const std::string& outName,
                 const Options& options, bool progress) {
  Warnings warnings(name, options.quiet);
  std::string error;
  std::unique_ptr<TableReader> reader = OpenTable(path, options, warnings, &error);
  if (reader == nullptr) {
    SayError(name, error);
    return 1;
  }
  reader->ShowAs(name);
  if (!options.fields.empty() && !reader->ChooseFields(options.fields, &error)) {
    SayError(name, error);
    return 1;
  }
  const TableInfo& info = reader->Info();
  Sink sink(fd);
  std::unique_ptr<Writer> writer = MakeWriter(options, sink);
  writer->CountInto(&warnings);
  writer->Begin(info);
  // Stays kEnd when the loop is skipped or --limit is 0, so such a run can still end as complete.
  Step step = Step::kEnd;
  // --limit stops the reading itself: the records past it are never read.
  std::uint64_t left = options.limit >= 0 ? static_cast<std::uint64_t>(options.limit) : UINT64_MAX;
  if (!options.schema && !options.info && writer->Failure().empty()) {
    Progress shown(name, info.records, progress && !options.quiet);
    Row row;
    row.values.resize(info.columns.size());
    while (left > 0 && (step = reader->Next(row)) == Step::kRow) {
      writer->Write(row);
      --left;
      shown.Tick(reader->Done());
      if (sink.Failed() || !writer->Failure().empty()) break;
    }
    // With --limit 2, the second row leaves `left` at 0 and `step` at kRow, which End would
    // otherwise be told is incomplete.
    if (step == Step::kRow && left == 0) step = Step::kEnd;
  }
  writer->End(step == Step::kEnd && !sink.Failed() && writer->Failure().empty());
  bool written = sink.Finish();
  warnings.Report(info, info.codepage);
  // Only one error is reported: the sink's first, then the writer's, then the reader's.
  if (!written) {
    SayError(name, outName + " could not be written (is the disk full?): the table was not converted");
    return 1;
  }
  if (!writer->Failure().empty()) {
    SayError(name, writer->Failure());
    return 1;
  }
  if (step == Step::kFailed) {
    SayError(name, reader->Error());
    return 1;
  }
  return 0;
}
