#pragma once

#include <chrono>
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
  using Clock = std::chrono::steady_clock;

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
  // statement that never ends. The engine looks at the stop only between its steps, so a
  // statement inside one long call of a built-in function (a printf with a width in the
  // billions) goes on until the call returns: waiting ends at `deadline` even then, and the
  // worker closes the database on its own once the call is over. Answers whether the database
  // is closed.
  bool stop(Clock::time_point deadline);

  // The first half of stop, for stopping several connections against one deadline: the running
  // statement is stopped and no further one runs. Then call stop.
  void requestStop();

 private:
  struct Worker;

  bool finish(const Clock::time_point* deadline);

  std::shared_ptr<Worker> shared_;  // shared with the worker thread, which may outlive this
  std::mutex finishing_;            // one close or stop at a time
  std::thread thread_;              // last: starts once everything it uses exists
};

}  // namespace vornik::services::sql
