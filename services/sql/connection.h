#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "services/sql/database.h"

namespace vornik::services::sql {

// An open database with the one worker thread that runs its statements, in the order they
// were posted, so no command waits on another database or blocks the caller's thread.
class Connection {
 public:
  using Task = std::function<void(Database&)>;

  explicit Connection(std::unique_ptr<Database> database);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Queues a task and takes it; leaves it untouched and answers false once closing began.
  // Tasks must not hold a reference to their own connection (see close).
  bool post(Task& task);

  // Refuses new tasks, runs the queued ones (each within the statement time limit), stops the
  // worker and closes the database. Returns once all that is done; safe to call from several
  // threads, but not from a task.
  void close();

  // As close, but at once: the statement that runs now is stopped and rolled back, and every
  // queued one fails without running. Quitting and the page's "close" must not wait on a
  // statement that never ends.
  void stop();

 private:
  void work();

  std::mutex mutex_;  // guards the queue, and `database_` against `stop` while it closes
  std::unique_ptr<Database> database_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  bool closing_ = false;
  std::once_flag closed_;
  std::thread worker_;  // last: starts once everything it uses exists
};

}  // namespace vornik::services::sql
