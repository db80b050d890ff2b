#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "services/sql/authorizer.h"
#include "services/sql/limits.h"
#include "services/sql/sqlite_handles.h"
#include "shell/result.h"

namespace vornik::services::sql {

struct Written {
  std::int64_t rowsAffected = 0;
  std::int64_t lastInsertId = 0;
};

// One open SQLite connection. Not shared between threads: its `Connection` worker owns it; only
// `interrupt` may be called from elsewhere. Every statement runs on its own, commits by itself,
// and is stopped (its changes rolled back) when it outruns the statement time limit.
class Database {
 public:
  // Opens (and creates, with its folder) the file, kept to its owner (makeDatabasePrivate): a
  // new file goes into WAL journal mode, foreign keys are on, and a file that is not a database
  // is refused here. The name is always a file's path, never a "file:" URI.
  static Result<std::unique_ptr<Database>> open(const std::filesystem::path& file,
                                                const Limits& limits = {});
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  Result<Written> execute(std::string_view query, const nlohmann::json& values);
  // The result rows as the JSON text of the answer (see RowsWriter), within the answer limits.
  Result<std::string> select(std::string_view query, const nlohmann::json& values);

  // From any thread: stops the statement that runs now and refuses every later one. The
  // database is closing.
  void interrupt();

 private:
  enum class Stop { none, closing, timeLimit, answerLimit };

  Database(ConnectionHandle connection, const Limits& limits);

  template <class OnRow>
  Result<void> run(std::string_view query, const nlohmann::json& values, OnRow&& onRow);
  Failure stepFailure();
  Failure refusedOrEngineFailure();
  static int onProgress(void* self);

  Limits limits_;
  Authorizer authorizer_;
  std::atomic<bool> closing_{false};
  // Read by the progress handler, on the worker's own thread.
  bool watching_ = false;
  Stop stop_ = Stop::none;
  std::chrono::steady_clock::time_point deadline_;
  ConnectionHandle connection_;  // last: closes before the authorizer it calls goes
};

// Bounds the memory of every connection of the process together: past it an allocation of the
// engine fails and so does the statement that asked for it ("out of memory").
Result<void> limitEngineMemory(std::int64_t bytes);

}  // namespace vornik::services::sql
