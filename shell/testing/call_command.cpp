/*
 * Sends a command to a service under the name the router would give it and collects the answer
 * through a callback that may fire on any thread. startCommand builds the request and hands the
 * handler a callback that holds the shared State. PendingAnswer reads that State, either at once
 * with `answer` or by blocking in `wait` until the callback notifies. callCommand expects the
 * answer to be there when the handler returns; callCommandAndWait blocks for it.
 */
#include "shell/testing/call_command.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <utility>

namespace vornik::shell::testing {

// Shared by the PendingAnswer and the handler's callback, so a callback that runs after the
// PendingAnswer is gone still writes to live memory.
struct PendingAnswer::State {
  mutable std::mutex mutex;
  mutable std::condition_variable arrived;
  std::optional<CommandOutcome> answer;
};

PendingAnswer::PendingAnswer() : state_(std::make_shared<State>()) {}

std::optional<CommandOutcome> PendingAnswer::answer() const {
  const std::lock_guard lock(state_->mutex);
  return state_->answer;
}

CommandOutcome PendingAnswer::wait() const {
  std::unique_lock lock(state_->mutex);
  // The predicate covers spurious wakeups and an answer that arrived before the wait began.
  state_->arrived.wait(lock, [this] { return state_->answer.has_value(); });
  return *state_->answer;
}

PendingAnswer startCommand(const HostService& service, const std::string& command,
                           CommandRequest request) {
  PendingAnswer pending;
  const auto* handler = service.findCommand(command);
  if (!handler) {
    ADD_FAILURE() << "no command " << command;
    // An unknown command still gets an answer, so `wait` does not block forever on it.
    pending.state_->answer.emplace(fail("no command " + command));
    return pending;
  }
  // For service "sql" and command "select" this gives "plugin:sql|select".
  request.name = "plugin:" + service.name() + "|" + command;
  request.service = service.name();
  request.command = command;
  (*handler)(std::move(request), [state = pending.state_](CommandOutcome outcome) {
    const std::lock_guard lock(state->mutex);
    // The first answer stays; any later one is dropped after failing the test.
    if (state->answer) {
      ADD_FAILURE() << "answered twice";
      return;
    }
    state->answer.emplace(std::move(outcome));
    state->arrived.notify_all();
  });
  return pending;
}

CommandOutcome callCommand(const HostService& service, const std::string& command,
                           CommandRequest request) {
  auto answer = startCommand(service, command, std::move(request)).answer();
  EXPECT_TRUE(answer) << command << " did not answer before it returned";
  return answer ? std::move(*answer) : fail("no answer");
}

CommandOutcome callCommandAndWait(const HostService& service, const std::string& command,
                                  CommandRequest request) {
  return startCommand(service, command, std::move(request)).wait();
}

}  // namespace vornik::shell::testing
