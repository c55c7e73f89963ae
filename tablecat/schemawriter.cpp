// --schema: one JSON object a table, its fields instead of its records.
#include <string>

#include "tablecat/writer.h"

namespace {

// Puts no comma before the key, so a caller adding a second or later member must put one first.
void Key(Sink& sink, const char* key) {
  PutJsonString(sink, key);
  sink.Put(':');
}

// `"key":"text"` and `"key":N` (null when below 0), each after a comma but
// the first of its object.
void Text(Sink& sink, const char* key, const std::string& text, bool first = false) {
  if (!first) sink.Put(',');
  Key(sink, key);
  PutJsonString(sink, text);
}

// Has no `first` flag and always starts with a comma, so it cannot open an object: 0 gives
// `,"width":0`, -1 gives `,"width":null`.
void Count(Sink& sink, const char* key, long long n) {
  sink.Put(',');
  Key(sink, key);
  sink.Append(n >= 0 ? std::to_string(n) : "null");
}

// Begin writes the whole object from the TableInfo alone, so the output is complete before a row
// arrives.
class SchemaWriter : public Writer {
 public:
  explicit SchemaWriter(Sink& sink) : sink_(sink) {}

  void Begin(const TableInfo& info) override {
    sink_.Put('{');
    Text(sink_, "table", info.table, true);
    Text(sink_, "file", info.file);
    Text(sink_, "format", info.format);
    Text(sink_, "version", info.version);
    Count(sink_, "records", static_cast<long long>(info.records));
    sink_.Put(',');
    Key(sink_, "codepage");
    sink_.Put('{');
    Text(sink_, "name", info.codepage, true);
    Text(sink_, "from", info.codepageFrom);
    // The comma goes here because Key adds none before "fields".
    sink_.Append("},");
    Key(sink_, "fields");
    sink_.Put('[');
    // A table without columns skips the loop and gives `"fields":[]`.
    for (std::size_t i = 0; i < info.columns.size(); ++i) {
      const Column& c = info.columns[i];
      if (i > 0) sink_.Put(',');
      sink_.Put('{');
      Text(sink_, "name", c.name, true);
      Text(sink_, "type", c.type);
      Count(sink_, "width", c.width);
      Count(sink_, "decimals", c.decimals);
      sink_.Put(',');
      Key(sink_, "key");
      sink_.Append(c.key ? "true" : "false");
      sink_.Put('}');
    }
    sink_.Append("]}\n");
  }

  void Write(const Row&) override {}

 private:
  // Held by reference, not owned: the sink must outlive the writer.
  Sink& sink_;
};

}  // namespace

std::unique_ptr<Writer> MakeSchemaWriter(Sink& sink) { return std::make_unique<SchemaWriter>(sink); }
