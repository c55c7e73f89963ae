// jsonl: one JSON object a record, keys the column names in field order.
#include <cstring>
#include <string>
#include <vector>

#include "tablecat/writer.h"

namespace {

// Writes each record to the sink as one JSON object on a line of its own. Begin prepares the
// quoted keys once per table, and Write pairs them with the values by position, so Begin must come
// first and a row may not have more values than the table has columns.
class JsonlWriter : public Writer {
 public:
  explicit JsonlWriter(Sink& sink) : sink_(sink) {}

  void Begin(const TableInfo& info) override {
    // Each key with its quotes and colon, made once.
    keys_.clear();
    for (const Column& c : info.columns) {
      std::string key(6 * c.name.size() + 2, '\0');
      key.resize(JsonString(c.name, key.data()));
      keys_.push_back(key + ":");
    }
  }

  void Write(const Row& row) override {
    sink_.Put('{');
    for (std::size_t i = 0; i < row.values.size(); ++i) {
      if (i > 0) sink_.Put(',');
      sink_.Append(keys_[i]);
      const Value& v = row.values[i];
      switch (v.kind) {
        case ValueKind::kNull: sink_.Append("null"); break;
        case ValueKind::kText: PutJsonString(sink_, v.text); break;
        case ValueKind::kDate:
        case ValueKind::kDateTime: PutQuotedScalar(sink_, v, '"'); break;
        case ValueKind::kBinary:
          sink_.Put('"');
          PutBase64(sink_, v.text);
          sink_.Put('"');
          break;
        // The remaining kinds go unquoted, written straight into room reserved in the sink.
        default: sink_.Advance(ScalarText(v, sink_.Room(kMostScalarText)));
      }
    }
    sink_.Put('}');
    sink_.Put('\n');
  }

 private:
  Sink& sink_;
  std::vector<std::string> keys_;
};

}  // namespace

std::unique_ptr<Writer> MakeJsonlWriter(Sink& sink) { return std::make_unique<JsonlWriter>(sink); }
