// micro: Google Benchmark timings of the hot paths of both programs: the
// value formatters of basetext (every stored number form, text) and of
// paratext ("%lf" with its 18-digit rule, dates, alpha), the engine's date
// decoding, a record step inside a block and across blocks, the block
// pool look-up, the call frame and the handle check. Built only where the
// benchmark library is installed, into build-bench/bench/micro by
// bench/run; run by hand.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

#include "basetext/fieldformat.h"
#include "engine/tables/handles.h"
#include "engine/core/frame.h"
#include "engine/core/px.h"
#include "engine/storage/blockpool.h"
#include "paratext/valueformat.h"
#include "tests/support/pxwriter.h"

namespace {

// ---- basetext ----

using basetext::kMaxValueText;
using basetext::kReadSlack;

// A spread of stored numbers of one form, as they stand in an N field.
std::vector<std::string> StoredNumbers(const char* form) {
  std::vector<std::string> v;
  for (int i = 0; i < 256; ++i) {
    char buf[32];
    double x = (i * 7919 % 100000) / 7.0 - 3000;
    std::string f = form;
    if (f == "fixed") std::snprintf(buf, sizeof buf, "%12.2f", x);
    if (f == "integer") std::snprintf(buf, sizeof buf, "%12.0f", x);
    if (f == "fewer") std::snprintf(buf, sizeof buf, "%12.1f", x);
    if (f == "more") std::snprintf(buf, sizeof buf, "%12.4f", x);
    if (f == "exponent") std::snprintf(buf, sizeof buf, "%12.3E", x);
    if (f == "long") std::snprintf(buf, sizeof buf, "%18.2f", x * 1e9);  // beyond 15 digits
    v.emplace_back(buf);
  }
  return v;
}

enum class Path { exact, padded, general };

// Each value is followed by kReadSlack bytes of the next field, as in a
// record in dblib's window; the padded path may read them.
void BasetextNumber(benchmark::State& state, const char* form, Path path) {
  std::vector<std::string> values = StoredNumbers(form);
  for (std::string& v : values) v.append(kReadSlack, '7');
  std::size_t size = values[0].size() - kReadSlack;
  char out[kMaxValueText];
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& s = values[i++ & 255];
    std::size_t n = path == Path::general  ? basetext::FormatNumberGeneral(s.data(), size, 2, out)
                    : path == Path::padded ? basetext::FormatNumberPadded(s.data(), size, 2, out)
                                           : basetext::FormatNumber(s.data(), size, 2, out);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
}
BENCHMARK_CAPTURE(BasetextNumber, fixed, "fixed", Path::exact);
BENCHMARK_CAPTURE(BasetextNumber, integer, "integer", Path::exact);
BENCHMARK_CAPTURE(BasetextNumber, fewer_decimals, "fewer", Path::exact);
BENCHMARK_CAPTURE(BasetextNumber, more_decimals, "more", Path::exact);
BENCHMARK_CAPTURE(BasetextNumber, exponent, "exponent", Path::exact);
BENCHMARK_CAPTURE(BasetextNumber, beyond_15_digits, "long", Path::exact);
BENCHMARK_CAPTURE(BasetextNumber, padded_fixed, "fixed", Path::padded);
BENCHMARK_CAPTURE(BasetextNumber, padded_more_decimals, "more", Path::padded);
BENCHMARK_CAPTURE(BasetextNumber, general_path_fixed, "fixed", Path::general);

void BasetextText(benchmark::State& state, bool padded) {
  std::string stored = "The \"Corner\" Shop, Springfield";
  std::size_t size = static_cast<std::size_t>(state.range(0));
  stored.resize(size, ' ');
  stored.append(kReadSlack, 'x');
  char out[kMaxValueText];
  for (auto _ : state) {
    benchmark::DoNotOptimize(padded ? basetext::FormatTextPadded(stored.data(), size, out) : basetext::FormatText(stored.data(), size, out));
    benchmark::ClobberMemory();
  }
}
BENCHMARK_CAPTURE(BasetextText, exact, false)->Arg(1)->Arg(10)->Arg(30)->Arg(60);
BENCHMARK_CAPTURE(BasetextText, padded, true)->Arg(1)->Arg(10)->Arg(30)->Arg(60);

// ---- paratext ----

using paratext::kMaxNumberText;

// range(0) scales the values; range(1) 1 takes the general route.
void ParatextNumber(benchmark::State& state) {
  std::vector<double> values;
  double scale = static_cast<double>(state.range(0));
  for (int i = 0; i < 256; ++i) values.push_back((i * 7919 % 100000) / 7.0 * scale - 3000);
  bool general = state.range(1) != 0;
  char out[kMaxNumberText];
  std::size_t i = 0;
  for (auto _ : state) {
    double v = values[i++ & 255];
    benchmark::DoNotOptimize(general ? paratext::FormatNumberGeneral(v, out) : paratext::FormatNumber(v, out));
    benchmark::ClobberMemory();
  }
}
// Money amounts, then magnitudes where the 18-digit rule cuts decimals;
// the amounts again by the general route.
BENCHMARK(ParatextNumber)
    ->Args({1, 0})
    ->Args({1000000000, 0})
    ->Args({1000000, 0})
    ->Args({1, 1})
    ->ArgNames({"scale", "general"});

void ParatextWholeNumber(benchmark::State& state) {
  std::vector<double> values;
  for (int i = 0; i < 256; ++i) values.push_back(i * 7919 % 60000 - 30000);  // as short fields give them
  char out[kMaxNumberText];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(paratext::FormatNumber(values[i++ & 255], out));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(ParatextWholeNumber);

void ParatextDate(benchmark::State& state) {
  char out[32];
  for (auto _ : state) {
    benchmark::DoNotOptimize(paratext::FormatDate(1993, 4, 5, out));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(ParatextDate);

void ParatextAlpha(benchmark::State& state) {
  std::string value = "The \"Corner\" Shop          ";
  char out[600];
  for (auto _ : state) {
    benchmark::DoNotOptimize(paratext::FormatAlpha(value.data(), value.size(), value.size(), out));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(ParatextAlpha);

// An alpha value as the getter leaves it, NUL-terminated in the export's
// 512-byte buffer, of range(0) bytes.
void ParatextAlphaText(benchmark::State& state) {
  std::vector<char> buf(512, '\0');
  std::string value = "The \"Corner\" Shop, 12 High Street, Springfield, opposite the station";
  value.resize(static_cast<std::size_t>(state.range(0)), ' ');
  std::copy(value.begin(), value.end(), buf.begin());
  char out[2 * 512 + 2];
  for (auto _ : state) {
    benchmark::DoNotOptimize(paratext::FormatAlphaText(buf.data(), buf.size(), 60, out));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(ParatextAlphaText)->Arg(0)->Arg(17)->Arg(44);

// ---- the engine ----

void DateDecode(benchmark::State& state) {
  PXINIT();
  PXINT16 m = 0, d = 0, y = 0;
  DATE day = 700000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PXDATEDECODE(day, &m, &d, &y));
    day = day < 800000 ? day + 1 : 700000;
  }
}
BENCHMARK(DateDecode);

// A table in a directory of its own: records of `width` bytes in 4 KB
// blocks, so a step crosses a block every 4090 / width records.
struct Table {
  std::string dir;
  TABLEHANDLE th = 0;
  explicit Table(std::uint8_t width, int records) {
    char tmpl[] = "/tmp/microXXXXXX";
    dir = mkdtemp(tmpl);
    if (chdir(dir.c_str()) != 0) return;
    PxTableSpec t;
    t.fields = {PxAlphaField("Name", width)};
    t.blockSizeK = 4;
    for (int i = 0; i < records; ++i) t.records.push_back({{PxAlpha("row " + std::to_string(i))}});
    WritePxTable("T.DB", t);
    PXINIT();
    char name[] = "T";
    PXTBLOPEN(name, &th, 0, 0);
  }
  ~Table() {
    PXTBLCLOSE(th);
    unlink("T.DB");
    if (chdir("/") == 0) rmdir(dir.c_str());
  }
};

void RecordStep(benchmark::State& state) {
  Table t(static_cast<std::uint8_t>(state.range(0)), 20000);
  PXRECFIRST(t.th);
  for (auto _ : state) {
    if (PXRECNEXT(t.th) != 0) PXRECFIRST(t.th);
  }
}
// 40-byte records: one crossing in 102 steps; 2000-byte records: every
// other step crosses a block.
BENCHMARK(RecordStep)->Arg(40)->Arg(2000)->Name("RecordStep/width");

void PoolLookUp(benchmark::State& state) {
  Table t(200, 2000);
  PXRECFIRST(t.th);  // the current-table globals now name the table
  std::uint16_t block = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SWAPPEDIN(CURRRD, block));
    block = static_cast<std::uint16_t>(block % 100 + 1);
  }
}
BENCHMARK(PoolLookUp);

// The entry and exit of a full-frame public call with no work between, and
// the check of a table's handle: each record's calls make about ten of the
// one and sixteen of the other.
void CallFrame(benchmark::State& state) {
  Table t(40, 10);
  for (auto _ : state) {
    benchmark::DoNotOptimize(INITPXIF(0));
    benchmark::DoNotOptimize(EXITPXIF());
  }
}
BENCHMARK(CallFrame);

void HandleCheck(benchmark::State& state) {
  Table t(40, 10);
  for (auto _ : state) benchmark::DoNotOptimize(ISVALIDHANDLE(t.th));
}
BENCHMARK(HandleCheck);

}  // namespace

BENCHMARK_MAIN();
