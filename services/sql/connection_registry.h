#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "services/sql/connection.h"
#include "services/sql/limits.h"
#include "shell/result.h"

namespace vornik::services::sql {

// The open databases by the name the page loaded them under ("sqlite:typingtest.db"). At most
// `Limits::openDatabases` are open at once, and a load leaves enough file descriptors for the
// rest of the application (saving a file above all). A database file that a load created and
// that holds nothing when its last connection closes is removed with its journal files, so
// loads of ever new names leave no files behind.
class ConnectionRegistry {
 public:
  // Whose files the registry may remove when they are left empty.
  enum class Loader { page, settings };

  ConnectionRegistry(std::filesystem::path folder, const Limits& limits)
      : folder_(std::move(folder)), limits_(limits) {}
  ~ConnectionRegistry() { stop(); }
  ConnectionRegistry(const ConnectionRegistry&) = delete;
  ConnectionRegistry& operator=(const ConnectionRegistry&) = delete;

  // Opens the named database and keeps it under its name. A connection already kept under
  // that name is replaced: the statements queued on it still run, then it closes. A database
  // the settings load (the preloaded one) keeps its file even when empty.
  Result<void> load(const std::string& name, Loader loader = Loader::page);

  // Queues `task` on the named database's worker.
  Result<void> run(const std::string& name, Connection::Task task);

  // Closes the named database now: its running statement is stopped, its queued ones fail.
  // Waits about a second at most (see Connection::stop).
  Result<void> close(const std::string& name);
  void closeAll();

  // Closes every database as `close` does and refuses further loads (the application is
  // quitting). Waits about a second at most, however many databases are open.
  void stop();

  std::size_t openCount() const;

 private:
  std::shared_ptr<Connection> find(const std::string& name) const;
  Result<void> reserveSlot(const std::string& name);
  void stopAll(std::map<std::string, std::shared_ptr<Connection>> closing);
  void removeIfLeftEmpty(const std::string& name);

  std::filesystem::path folder_;
  Limits limits_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Connection>> open_;
  std::multiset<std::string> opening_;    // loads between their slot and their entry in open_
  std::multiset<std::string> replacing_;  // names whose replaced connection is still closing
  std::set<std::string> created_;         // names whose file a page's load created
  bool stopped_ = false;
};

// The failure of a command on a database that is not open under that name.
Failure notLoaded(const std::string& name);

}  // namespace vornik::services::sql
