#include "shell/task_pool.h"

#include <cstdio>
#include <exception>

namespace vornik::shell {

TaskPool::TaskPool(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void TaskPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void TaskPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // A failing task never ends the process: a command's task answers its own failure
    // (CommandRouter::run); anything else that escapes is only logged.
    try {
      task();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "a background task failed: %s\n", error.what());
    } catch (...) {
      std::fprintf(stderr, "a background task failed\n");
    }
  }
}

}  // namespace vornik::shell
