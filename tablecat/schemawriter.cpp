// --schema: one JSON object a table, its fields instead of its records.
#include <string>

#include "tablecat/writer.h"

namespace {

void Key(Sink& sink, const char* key) {
  PutJsonString(sink, key);
  sink.Put(':');
}

void Number(Sink& sink, long long n) { sink.Append(std::to_string(n)); }

class SchemaWriter : public Writer {
 public:
  explicit SchemaWriter(Sink& sink) : sink_(sink) {}

  void Begin(const TableInfo& info) override {
    sink_.Put('{');
    Key(sink_, "table");
    PutJsonString(sink_, info.table);
    sink_.Append(",");
    Key(sink_, "file");
    PutJsonString(sink_, info.file);
    sink_.Append(",");
    Key(sink_, "format");
    PutJsonString(sink_, info.format);
    sink_.Append(",");
    Key(sink_, "version");
    PutJsonString(sink_, info.version);
    sink_.Append(",");
    Key(sink_, "records");
    Number(sink_, static_cast<long long>(info.records));
    sink_.Append(",");
    Key(sink_, "codepage");
    sink_.Put('{');
    Key(sink_, "name");
    PutJsonString(sink_, info.codepage);
    sink_.Put(',');
    Key(sink_, "from");
    PutJsonString(sink_, info.codepageFrom);
    sink_.Append("},");
    Key(sink_, "fields");
    sink_.Put('[');
    for (std::size_t i = 0; i < info.columns.size(); ++i) {
      const Column& c = info.columns[i];
      if (i > 0) sink_.Put(',');
      sink_.Put('{');
      Key(sink_, "name");
      PutJsonString(sink_, c.name);
      sink_.Put(',');
      Key(sink_, "type");
      PutJsonString(sink_, c.type);
      sink_.Put(',');
      Key(sink_, "width");
      if (c.width >= 0) Number(sink_, c.width); else sink_.Append("null");
      sink_.Put(',');
      Key(sink_, "decimals");
      if (c.decimals >= 0) Number(sink_, c.decimals); else sink_.Append("null");
      sink_.Put(',');
      Key(sink_, "key");
      sink_.Append(c.key ? "true" : "false");
      sink_.Put('}');
    }
    sink_.Append("]}\n");
  }

  void Write(const Row&) override {}

 private:
  Sink& sink_;
};

}  // namespace

std::unique_ptr<Writer> MakeSchemaWriter(Sink& sink) { return std::make_unique<SchemaWriter>(sink); }
