#include "services/sql/connection.h"

namespace vornik::services::sql {

Connection::Connection(std::unique_ptr<Database> database)
    : database_(std::move(database)), worker_([this] { work(); }) {}

Connection::~Connection() { close(); }

bool Connection::post(Task& task) {
  {
    std::lock_guard lock(mutex_);
    if (closing_) return false;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

void Connection::close() {
  std::call_once(closed_, [this] {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    wake_.notify_one();
    worker_.join();
    std::lock_guard lock(mutex_);
    database_.reset();
  });
}

void Connection::stop() {
  {
    std::lock_guard lock(mutex_);
    if (database_) database_->interrupt();
  }
  close();
}

void Connection::work() {
  for (;;) {
    Task task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return closing_ || !tasks_.empty(); });
      if (tasks_.empty()) return;  // closing, and every queued task has run
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    try {
      task(*database_);
    } catch (...) {
      // Tasks answer their own failures; whatever escapes must not end the worker.
    }
  }
}

}  // namespace vornik::services::sql
