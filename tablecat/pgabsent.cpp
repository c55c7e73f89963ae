// --postgres in a build without libpq (the statically linked cross
// builds): every call refuses, saying so, before any table is read.
#include "tablecat/pgloader.h"

namespace {

constexpr const char* kAbsent = "this tablecat was built without PostgreSQL support: load with -f sql | psql";

class AbsentLoader : public Writer {
 public:
  void Begin(const TableInfo&) override { failure_ = kAbsent; }
  void Write(const Row&) override {}
};

}  // namespace

bool PostgresBuiltIn() { return false; }

bool CheckConnectionString(const std::string&, std::string*) { return true; }

bool CheckServer(const std::string&, std::string* error) {
  *error = kAbsent;
  return false;
}

std::unique_ptr<Writer> MakePostgresLoader(const Options&) { return std::make_unique<AbsentLoader>(); }
