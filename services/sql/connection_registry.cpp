#include "services/sql/connection_registry.h"

#include <sqlite3.h>

#include <chrono>
#include <utility>
#include <vector>

#include "services/sql/database_name.h"
#include "services/sql/descriptors.h"
#include "services/sql/sqlite_handles.h"

namespace vornik::services::sql {

namespace {

// Descriptors kept free for everything else the application opens: the save dialog, the
// answer sheet's file and its folder, the web engine's own.
constexpr std::size_t kDescriptorReserve = 128;
// A database holds its file, its log and the log's index open.
constexpr std::size_t kDescriptorsPerDatabase = 3;
// How long closing waits for a statement inside one long function call before leaving it.
constexpr auto kStopWait = std::chrono::seconds(1);

Result<void> ensureDescriptorRoom(const std::string& name) {
  const auto left = descriptorsLeft();
  if (left && *left < kDescriptorReserve + kDescriptorsPerDatabase) {
    return fail("cannot open the database " + name + ": fewer than " +
                std::to_string(kDescriptorReserve) +
                " file descriptors would be left for the rest of the application");
  }
  return {};
}

// Whether a database file holds no table, index, view or trigger. Nothing is created.
bool holdsNothing(const std::filesystem::path& file) {
  sqlite3* raw = nullptr;
  const int opened =
      sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
  ConnectionHandle connection(raw);
  if (opened != SQLITE_OK) return false;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(raw, "SELECT count(*) FROM sqlite_schema", -1, &statement, nullptr) !=
      SQLITE_OK) {
    return false;
  }
  StatementHandle owned(statement);
  return sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int64(statement, 0) == 0;
}

void removeDatabaseFiles(const std::filesystem::path& file) {
  std::error_code ignored;
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    std::filesystem::remove(file.string() + suffix, ignored);
  }
  std::filesystem::remove(file, ignored);
}

}  // namespace

Failure notLoaded(const std::string& name) { return fail("database " + name + " is not loaded"); }

Result<void> ConnectionRegistry::reserveSlot(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (stopped_) return fail("the database service has stopped");
  // Another load of an open name replaces it and takes no slot of its own.
  if (!open_.contains(name) && !opening_.contains(name) &&
      open_.size() + opening_.size() >= limits_.openDatabases) {
    return fail("too many open databases: at most " + std::to_string(limits_.openDatabases) +
                " are kept open at once; close one before loading another");
  }
  opening_.insert(name);
  return {};
}

Result<void> ConnectionRegistry::load(const std::string& name, Loader loader) {
  VORNIK_TRY(const auto file, databaseFile(name, folder_));
  VORNIK_TRY_VOID(reserveSlot(name));
  if (auto room = ensureDescriptorRoom(name); !room) {
    std::lock_guard lock(mutex_);
    opening_.erase(opening_.find(name));
    return room;
  }
  std::error_code error;
  const bool existed = std::filesystem::exists(file, error);
  // Opening may wait on the disk or on a lock; other databases' commands go on meanwhile.
  auto database = Database::open(file, limits_);
  if (!database) {
    {
      std::lock_guard lock(mutex_);
      opening_.erase(opening_.find(name));
      if (!existed && loader == Loader::page) created_.insert(name);
    }
    removeIfLeftEmpty(name);  // a file the failed open created
    return database.failure();
  }
  auto opened = std::make_shared<Connection>(std::move(database).value());

  std::shared_ptr<Connection> replaced;
  bool kept = false;
  {
    std::lock_guard lock(mutex_);
    opening_.erase(opening_.find(name));
    if (!existed && loader == Loader::page) created_.insert(name);
    if (loader == Loader::settings) created_.erase(name);
    if (!stopped_) {
      replaced = std::exchange(open_[name], opened);
      kept = true;
      if (replaced) replacing_.insert(name);
    }
  }
  if (!kept) {
    opened->close();
    removeIfLeftEmpty(name);
    return fail("the database service has stopped");
  }
  if (replaced) {
    replaced->close();
    std::lock_guard lock(mutex_);
    replacing_.erase(replacing_.find(name));
  }
  return {};
}

Result<void> ConnectionRegistry::run(const std::string& name, Connection::Task task) {
  // A connection found here may be replaced and closed before the task is queued on it; the
  // task then goes to the connection that replaced it.
  for (;;) {
    auto connection = find(name);
    if (!connection) return notLoaded(name);
    if (connection->post(task)) return {};
  }
}

Result<void> ConnectionRegistry::close(const std::string& name) {
  std::map<std::string, std::shared_ptr<Connection>> closing;
  {
    std::lock_guard lock(mutex_);
    const auto found = open_.find(name);
    if (found == open_.end()) return notLoaded(name);
    closing.insert(open_.extract(found));
  }
  stopAll(std::move(closing));
  return {};
}

void ConnectionRegistry::closeAll() {
  std::map<std::string, std::shared_ptr<Connection>> closing;
  {
    std::lock_guard lock(mutex_);
    closing.swap(open_);
  }
  stopAll(std::move(closing));
}

void ConnectionRegistry::stopAll(std::map<std::string, std::shared_ptr<Connection>> closing) {
  // Every statement is told to stop first, so all of them end together against one deadline.
  for (auto& [name, connection] : closing) connection->requestStop();
  const auto deadline = Connection::Clock::now() + kStopWait;
  for (auto& [name, connection] : closing) {
    if (connection->stop(deadline)) removeIfLeftEmpty(name);
  }
}

void ConnectionRegistry::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  closeAll();
}

std::size_t ConnectionRegistry::openCount() const {
  std::lock_guard lock(mutex_);
  return open_.size();
}

std::shared_ptr<Connection> ConnectionRegistry::find(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const auto found = open_.find(name);
  return found == open_.end() ? nullptr : found->second;
}

void ConnectionRegistry::removeIfLeftEmpty(const std::string& name) {
  // Under the lock: no load of the name can open the file meanwhile.
  std::lock_guard lock(mutex_);
  if (!created_.contains(name) || open_.contains(name) || opening_.contains(name) ||
      replacing_.contains(name)) {
    return;
  }
  const auto file = databaseFile(name, folder_);
  if (!file) return;
  created_.erase(name);
  if (holdsNothing(*file)) removeDatabaseFiles(*file);
}

}  // namespace vornik::services::sql
