#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "services/sql/connection.h"
#include "services/sql/limits.h"
#include "shell/result.h"

namespace vornik::services::sql {

// The open databases by the name the page loaded them under ("sqlite:typingtest.db").
class ConnectionRegistry {
 public:
  ConnectionRegistry(std::filesystem::path folder, const Limits& limits)
      : folder_(std::move(folder)), limits_(limits) {}
  ~ConnectionRegistry() { stop(); }
  ConnectionRegistry(const ConnectionRegistry&) = delete;
  ConnectionRegistry& operator=(const ConnectionRegistry&) = delete;

  // Opens the named database and keeps it under its name. A connection already kept under
  // that name is replaced: the statements queued on it still run, then it closes.
  Result<void> load(const std::string& name);

  // Queues `task` on the named database's worker.
  Result<void> run(const std::string& name, Connection::Task task);

  // Closes the named database now: its running statement is stopped, its queued ones fail.
  Result<void> close(const std::string& name);
  void closeAll();

  // Closes every database as `close` does and refuses further loads (the application is
  // quitting).
  void stop();

  std::size_t openCount() const;

 private:
  std::shared_ptr<Connection> find(const std::string& name) const;

  std::filesystem::path folder_;
  Limits limits_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Connection>> open_;
  bool stopped_ = false;
};

// The failure of a command on a database that is not open under that name.
Failure notLoaded(const std::string& name);

}  // namespace vornik::services::sql
