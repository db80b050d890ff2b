#include "services/sql/connection.h"

#include <condition_variable>
#include <deque>

namespace vornik::services::sql {

// Everything the worker thread uses. It lives as long as the last of the thread and the
// Connection, so a worker left behind by stop still finds it.
struct Connection::Worker {
  std::mutex mutex;  // guards all below; `database` only against requestStop while it closes
  std::unique_ptr<Database> database;
  std::condition_variable wake;
  std::deque<Task> tasks;
  bool closing = false;
  bool closed = false;  // the database is closed and the thread about to end
  std::condition_variable done;

  void run() {
    for (;;) {
      Task task;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return closing || !tasks.empty(); });
        if (tasks.empty()) break;  // closing, and every queued task has run
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      try {
        task(*database);
      } catch (...) {
        // Tasks answer their own failures; whatever escapes must not end the worker.
      }
    }
    std::unique_ptr<Database> last;
    {
      std::lock_guard lock(mutex);
      last = std::move(database);
    }
    last.reset();  // outside the lock: closing checkpoints the log, which takes a while
    {
      std::lock_guard lock(mutex);
      closed = true;
    }
    done.notify_all();
  }
};

Connection::Connection(std::unique_ptr<Database> database) : shared_(std::make_shared<Worker>()) {
  shared_->database = std::move(database);
  thread_ = std::thread([worker = shared_] { worker->run(); });
}

Connection::~Connection() { close(); }

bool Connection::post(Task& task) {
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->closing) return false;
    shared_->tasks.push_back(std::move(task));
  }
  shared_->wake.notify_one();
  return true;
}

void Connection::close() { finish(nullptr); }

void Connection::requestStop() {
  std::lock_guard lock(shared_->mutex);
  if (shared_->database) shared_->database->interrupt();
}

bool Connection::stop(Clock::time_point deadline) {
  requestStop();
  return finish(&deadline);
}

bool Connection::finish(const Clock::time_point* deadline) {
  std::lock_guard finishing(finishing_);
  auto& worker = *shared_;
  {
    std::unique_lock lock(worker.mutex);
    worker.closing = true;
    worker.wake.notify_one();
    if (!thread_.joinable()) return worker.closed;  // left behind by an earlier stop
    if (deadline && !worker.done.wait_until(lock, *deadline, [&] { return worker.closed; })) {
      // Still inside one call: the worker closes the database itself when the call returns.
      thread_.detach();
      return false;
    }
  }
  thread_.join();
  return true;
}

}  // namespace vornik::services::sql
