#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "services/sql/sqlite_handles.h"
#include "shell/result.h"

namespace vornik::services::sql {

// Result rows: an array of objects whose keys follow the result's column order.
using Rows = nlohmann::ordered_json;

struct Written {
  std::int64_t rowsAffected = 0;
  std::int64_t lastInsertId = 0;
};

// One open SQLite connection. Not shared between threads: its `Connection` worker owns it.
// Every statement runs on its own and commits by itself.
class Database {
 public:
  // Opens (and creates, with its folder) the file: a new file goes into WAL journal mode,
  // foreign keys are on, and a file that is not a database is refused here.
  static Result<std::unique_ptr<Database>> open(const std::filesystem::path& file);

  Result<Written> execute(std::string_view query, const nlohmann::json& values);
  Result<Rows> select(std::string_view query, const nlohmann::json& values);

 private:
  explicit Database(ConnectionHandle connection) : connection_(std::move(connection)) {}

  template <class OnRow>
  Result<void> run(std::string_view query, const nlohmann::json& values, OnRow&& onRow);

  ConnectionHandle connection_;
};

}  // namespace vornik::services::sql
