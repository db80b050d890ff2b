#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/command.h"
#include "shell/host_service.h"

namespace vornik::shell::testing {

// Runs a command the way the router does, for handlers that answer before they return, and
// hands back its one answer.
inline CommandOutcome callCommand(const HostService& service, const std::string& command,
                                  CommandRequest request) {
  const auto* handler = service.findCommand(command);
  EXPECT_TRUE(handler) << command;
  if (!handler) return fail("no command " + command);
  std::optional<CommandOutcome> answer;
  (*handler)(std::move(request), [&](CommandOutcome outcome) {
    EXPECT_FALSE(answer) << "answered twice";
    answer.emplace(std::move(outcome));
  });
  return answer.value_or(fail("no answer"));
}

}  // namespace vornik::shell::testing
