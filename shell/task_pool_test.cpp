/*
 * Checks that a worker survives a task throwing a std::exception and one throwing a plain int, and
 * that the first is logged with its message.
 */
#include "shell/task_pool.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

namespace vornik::shell {
namespace {

TEST(TaskPool, AThrowingTaskIsLoggedAndTheWorkersGoOn) {
  TaskPool pool(1);
  ::testing::internal::CaptureStderr();
  pool.post([] { throw std::runtime_error("disk on fire"); });
  pool.post([] { throw 42; });
  std::promise<void> ran;
  // With one worker and a first-in, first-out queue, this runs only after both throwing tasks, so
  // the log is complete once the future is ready.
  pool.post([&] { ran.set_value(); });
  ran.get_future().get();
  const auto log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("a background task failed: disk on fire"), std::string::npos) << log;
}

}  // namespace
}  // namespace vornik::shell
