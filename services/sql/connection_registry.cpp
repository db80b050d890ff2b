#include "services/sql/connection_registry.h"

#include <utility>
#include <vector>

#include "services/sql/database_name.h"

namespace vornik::services::sql {

Failure notLoaded(const std::string& name) { return fail("database " + name + " is not loaded"); }

Result<void> ConnectionRegistry::load(const std::string& name) {
  VORNIK_TRY(const auto file, databaseFile(name, folder_));
  // Opening may wait on the disk or on a lock; other databases' commands go on meanwhile.
  VORNIK_TRY(auto database, Database::open(file, limits_));
  auto opened = std::make_shared<Connection>(std::move(database));

  std::shared_ptr<Connection> replaced;
  bool kept = false;
  {
    std::lock_guard lock(mutex_);
    if (!stopped_) {
      replaced = std::exchange(open_[name], opened);
      kept = true;
    }
  }
  if (!kept) {
    opened->close();
    return fail("the database service has stopped");
  }
  if (replaced) replaced->close();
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
  std::shared_ptr<Connection> closing;
  {
    std::lock_guard lock(mutex_);
    const auto found = open_.find(name);
    if (found == open_.end()) return notLoaded(name);
    closing = std::move(found->second);
    open_.erase(found);
  }
  closing->stop();
  return {};
}

void ConnectionRegistry::closeAll() {
  std::map<std::string, std::shared_ptr<Connection>> closing;
  {
    std::lock_guard lock(mutex_);
    closing.swap(open_);
  }
  for (auto& [name, connection] : closing) connection->stop();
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

}  // namespace vornik::services::sql
