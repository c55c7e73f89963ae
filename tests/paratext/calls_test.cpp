// The engine calls paratext makes, in their order. The export runs here
// against a scripted stand-in of the engine's public calls that records
// each call with its arguments, so a faster loop that skips, merges or
// reorders a call fails here even when its output bytes stay right.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/px.h"
#include "paratext/export.h"
#include "tests/support/testdir.h"

namespace {

// One field of the scripted table: its type text and one value a record
// (the text of an alpha value, the number, or the date as yyyymmdd; 0 is
// a blank date).
struct Field {
  std::string type;
  std::vector<std::string> alpha;
  std::vector<double> number;
  std::vector<DATE> date;
};

struct Script {
  std::vector<Field> fields;
  RECORDNUMBER records = 0;
  PXCODE openCode = 0;
  RECORDNUMBER failNextAt = 0;  // PXRECNEXT on this record answers 6
};

Script g_script;
std::vector<std::string> g_calls;
RECORDNUMBER g_current = 0;  // 1-based record under the cursor
RECORDNUMBER g_buffered = 0; // the record last copied into the buffer

constexpr TABLEHANDLE kTable = 1;
constexpr RECORDHANDLE kRecord = 1;

void Log(const char* name, std::initializer_list<long> args = {}) {
  std::string call = name;
  call += '(';
  bool first = true;
  for (long a : args) {
    if (!first) call += ',';
    call += std::to_string(a);
    first = false;
  }
  g_calls.push_back(call + ')');
}

// The buffered record's value of a field; a default where a call names
// no scripted value, so that a wrong sequence shows in the log rather
// than as an exception inside the export.
template <typename T>
T ValueOf(FIELDHANDLE fh, std::vector<T> Field::*values) {
  if (fh < 1 || fh > g_script.fields.size()) return T{};
  const std::vector<T>& v = g_script.fields[fh - 1u].*values;
  auto row = static_cast<std::size_t>(g_buffered - 1);
  return g_buffered >= 1 && row < v.size() ? v[row] : T{};
}

void CopyText(const std::string& text, PXINT16 bufSize, char* buf) {
  std::snprintf(buf, static_cast<std::size_t>(bufSize), "%s", text.c_str());
}

}  // namespace

extern "C" {

PXCODE PXINIT(void) {
  Log("PXINIT");
  return 0;
}
const char* PXERRMSG(PXCODE code) {
  Log("PXERRMSG", {code});
  return "Scripted failure";
}
PXCODE PXTBLOPEN(char* name, TABLEHANDLE* th, PXINT16 indexId, PXINT16 saveEveryChange) {
  Log("PXTBLOPEN", {static_cast<long>(std::strlen(name)), indexId, saveEveryChange});
  if (g_script.openCode != 0) return g_script.openCode;
  *th = kTable;
  return 0;
}
PXCODE PXTBLCLOSE(TABLEHANDLE th) {
  Log("PXTBLCLOSE", {th});
  return 0;
}
PXCODE PXTBLNRECS(TABLEHANDLE th, RECORDNUMBER* n) {
  Log("PXTBLNRECS", {th});
  *n = g_script.records;
  return 0;
}
PXCODE PXRECNFLDS(TABLEHANDLE th, PXINT16* n) {
  Log("PXRECNFLDS", {th});
  *n = static_cast<PXINT16>(g_script.fields.size());
  return 0;
}
PXCODE PXFLDTYPE(TABLEHANDLE th, FIELDHANDLE fh, PXINT16 bufSize, char* buf) {
  Log("PXFLDTYPE", {th, fh, bufSize});
  CopyText(fh >= 1 && fh <= g_script.fields.size() ? g_script.fields[fh - 1u].type : "", bufSize, buf);
  return 0;
}
PXCODE PXFLDNAME(TABLEHANDLE th, FIELDHANDLE fh, PXINT16 bufSize, char* buf) {
  Log("PXFLDNAME", {th, fh, bufSize});
  CopyText("F" + std::to_string(fh), bufSize, buf);
  return 0;
}
PXCODE PXRECFIRST(TABLEHANDLE th) {
  Log("PXRECFIRST", {th});
  if (g_script.records == 0) return PXERR_TABLEEMPTY;
  g_current = 1;
  return 0;
}
PXCODE PXRECNEXT(TABLEHANDLE th) {
  Log("PXRECNEXT", {th});
  if (g_current == g_script.failNextAt) return PXERR_TABLECORRUPTED;
  if (g_current == g_script.records) return PXERR_ENDOFTABLE;
  ++g_current;
  return 0;
}
PXCODE PXRECBUFOPEN(TABLEHANDLE th, RECORDHANDLE* rh) {
  Log("PXRECBUFOPEN", {th});
  *rh = kRecord;
  return 0;
}
PXCODE PXRECBUFCLOSE(RECORDHANDLE rh) {
  Log("PXRECBUFCLOSE", {rh});
  return 0;
}
PXCODE PXRECGET(TABLEHANDLE th, RECORDHANDLE rh) {
  Log("PXRECGET", {th, rh});
  g_buffered = g_current;
  return 0;
}
PXCODE PXGETDOUB(RECORDHANDLE rh, FIELDHANDLE fh, double* value) {
  Log("PXGETDOUB", {rh, fh});
  *value = ValueOf(fh, &Field::number);
  return 0;
}
PXCODE PXGETALPHA(RECORDHANDLE rh, FIELDHANDLE fh, PXINT16 bufSize, char* buf) {
  Log("PXGETALPHA", {rh, fh, bufSize});
  CopyText(ValueOf(fh, &Field::alpha), bufSize, buf);
  return 0;
}
PXCODE PXGETDATE(RECORDHANDLE rh, FIELDHANDLE fh, DATE* value) {
  Log("PXGETDATE", {rh, fh});
  *value = ValueOf(fh, &Field::date);
  return 0;
}
PXCODE PXDATEDECODE(DATE d, PXINT16* month, PXINT16* day, PXINT16* year) {
  Log("PXDATEDECODE", {d});
  if (d <= 0) return PXERR_OUTOFRANGE;
  *year = static_cast<PXINT16>(d / 10000);
  *month = static_cast<PXINT16>(d / 100 % 100);
  *day = static_cast<PXINT16>(d % 100);
  return 0;
}

}  // extern "C"

namespace {

// Two records of every kind of field paratext writes, and one it skips.
Script EveryKind(RECORDNUMBER records) {
  Script s;
  s.fields = {{"A6", {"Smith ", "Jo"}, {}, {}},
              {"$", {}, {1250.5, -2}, {}},
              {"N", {}, {0.25, 1e6}, {}},
              {"S", {}, {7, -7}, {}},
              {"D", {}, {}, {19610722, 0}},
              {"X", {}, {}, {}}};
  s.records = records;
  return s;
}

// The calls the export's record loop makes for the script's fields: a
// type text, then the getter its first letter asks for.
void FieldCalls(const Script& s, std::vector<std::string>& calls) {
  for (std::size_t i = 0; i < s.fields.size(); ++i) {
    std::string x = std::to_string(i + 1);
    calls.push_back("PXFLDTYPE(1," + x + ",8)");
    switch (s.fields[i].type[0]) {
      case 'A': calls.push_back("PXGETALPHA(1," + x + ",512)"); break;
      case 'D':
        calls.push_back("PXGETDATE(1," + x + ")");
        calls.push_back("PXDATEDECODE(?)");  // its argument: SetDecodeArguments
        break;
      case 'X': break;
      default: calls.push_back("PXGETDOUB(1," + x + ")"); break;
    }
  }
}

struct Outcome {
  int status;
  std::string console;
  std::string text;  // CUST.TXT
};

Outcome RunExport(const Script& script, std::vector<const char*> args) {
  g_script = script;
  g_calls.clear();
  g_current = g_buffered = 0;
  std::vector<char*> argv;
  std::vector<std::string> storage(args.begin(), args.end());
  for (auto& a : storage) argv.push_back(a.data());
  testing::internal::CaptureStdout();
  int status = paratext::RunParatext(static_cast<int>(argv.size()), argv.data());
  std::fflush(stdout);
  Outcome o{status, testing::internal::GetCapturedStdout(), ""};
  if (std::FILE* f = std::fopen("CUST.TXT", "rb")) {
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) o.text.append(buf, n);
    std::fclose(f);
  }
  return o;
}

// The date decode is logged with its argument; the expected list names
// the argument of each decode in record order.
void SetDecodeArguments(std::vector<std::string>& calls, const std::vector<DATE>& dates) {
  std::size_t next = 0;
  for (auto& c : calls)
    if (c.rfind("PXDATEDECODE(", 0) == 0) c = "PXDATEDECODE(" + std::to_string(dates.at(next++)) + ")";
}

TEST(ParatextCalls, EveryRecordAsksEachFieldsTypeThenItsGetter) {
  TestDir dir;
  Script s = EveryKind(2);
  Outcome o = RunExport(s, {"paratext", "CUST.DB", "-S"});
  EXPECT_EQ(o.status, 0);

  std::vector<std::string> want = {"PXINIT()", "PXTBLOPEN(7,0,0)", "PXRECNFLDS(1)"};
  for (int x = 1; x <= 6; ++x) {
    want.push_back("PXFLDNAME(1," + std::to_string(x) + ",512)");
    want.push_back("PXFLDTYPE(1," + std::to_string(x) + ",8)");
  }
  for (const char* c : {"PXTBLNRECS(1)", "PXRECNFLDS(1)", "PXRECBUFOPEN(1)", "PXRECFIRST(1)"}) want.push_back(c);
  for (int r = 0; r < 2; ++r) {
    want.push_back("PXRECGET(1,1)");
    FieldCalls(s, want);
    want.push_back("PXRECNEXT(1)");
  }
  want.push_back("PXRECBUFCLOSE(1)");
  want.push_back("PXTBLCLOSE(1)");
  SetDecodeArguments(want, {19610722, 0});
  EXPECT_EQ(g_calls, want);

  // What the answers were turned into: a blank date and the unknown type
  // write nothing between their commas.
  EXPECT_EQ(o.text,
            "\"Smith\",1250.500000,0.250000,7.000000,19610722,\r\n"
            "\"Jo\",-2.000000,1000000.000000,-7.000000,,\r\n");
}

TEST(ParatextCalls, ShortRunsEndWithTheCallsTheirExitNeeds) {
  Script empty = EveryKind(0);
  Script refused = EveryKind(2);
  refused.openCode = PXERR_TABLENOTFOUND;
  Script broken = EveryKind(2);
  broken.failNextAt = 1;

  std::vector<std::string> head = {"PXINIT()", "PXTBLOPEN(7,0,0)"};
  std::vector<std::string> ready = head;
  for (const char* c : {"PXTBLNRECS(1)", "PXRECNFLDS(1)", "PXRECBUFOPEN(1)", "PXRECFIRST(1)"}) ready.push_back(c);
  std::vector<std::string> firstRecord = ready;
  firstRecord.push_back("PXRECGET(1,1)");
  FieldCalls(broken, firstRecord);
  SetDecodeArguments(firstRecord, {19610722});
  firstRecord.push_back("PXRECNEXT(1)");

  auto then = [](std::vector<std::string> calls, std::initializer_list<const char*> tail) {
    calls.insert(calls.end(), tail.begin(), tail.end());
    return calls;
  };
  const struct {
    const char* name;
    const Script* script;
    std::vector<std::string> calls;
    int status;
  } cases[] = {
      {"empty table: no record calls", &empty, then(ready, {"PXRECBUFCLOSE(1)", "PXTBLCLOSE(1)"}), 0},
      {"open refused: its text, nothing more", &refused, then(head, {"PXERRMSG(120)"}), 1},
      {"a failing step: the loop stops there", &broken, then(firstRecord, {"PXERRMSG(6)"}), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDir dir;
    Outcome o = RunExport(*c.script, {"paratext", "CUST.DB"});
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(g_calls, c.calls);
  }
}

}  // namespace
