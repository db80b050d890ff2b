#pragma once

#include <memory>
#include <optional>
#include <string>

#include "shell/command.h"
#include "shell/host_service.h"

namespace vornik::shell::testing {

// The answer of a command started by `startCommand`; it may arrive on any thread. A second
// answer fails the test and is dropped.
class PendingAnswer {
 public:
  PendingAnswer();

  // The answer once it has arrived, or nothing yet.
  std::optional<CommandOutcome> answer() const;
  // Waits for the answer, however long it takes.
  CommandOutcome wait() const;

 private:
  friend PendingAnswer startCommand(const HostService&, const std::string&, CommandRequest);
  struct State;
  std::shared_ptr<State> state_;
};

// Sends a command to `service` the way the router does (the request is named after the
// service and the command) and returns without waiting for the answer.
PendingAnswer startCommand(const HostService& service, const std::string& command,
                           CommandRequest request);

// Calls a command whose handler answers before it returns, and hands back its one answer.
CommandOutcome callCommand(const HostService& service, const std::string& command,
                           CommandRequest request);

// Calls a command and waits for its one answer, from whichever thread it comes.
CommandOutcome callCommandAndWait(const HostService& service, const std::string& command,
                                  CommandRequest request);

}  // namespace vornik::shell::testing
