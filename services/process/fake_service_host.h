#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/service_host.h"

namespace vornik::services::testing {

// A service host for unit tests: UI tasks wait in a queue until the test runs them, and an
// exit request is recorded instead of ending anything.
class FakeServiceHost final : public shell::ServiceHost {
 public:
  void postToMain(std::function<void()> task) override { mainTasks.push_back(std::move(task)); }
  void runInBackground(std::function<void()> task) override { task(); }
  Result<shell::ChannelSender> channel(const shell::CommandRequest&, std::string_view) override {
    return fail("no channels in this test");
  }
  void requestExit(int code, std::function<void()> afterExitSteps) override {
    exitCode = code;
    afterExit = std::move(afterExitSteps);
  }
  const std::filesystem::path& configDir() const override { return configFolder; }
  const std::vector<std::string>& processArguments() const override { return arguments; }
  void* nativeWindow(std::string_view label) const override {
    return label == "main" ? mainWindow : nullptr;
  }

  // Runs the queued UI tasks, including those they queue.
  void runMainTasks() {
    while (!mainTasks.empty()) {
      auto task = std::move(mainTasks.front());
      mainTasks.erase(mainTasks.begin());
      task();
    }
  }

  std::vector<std::function<void()>> mainTasks;
  std::optional<int> exitCode;
  std::function<void()> afterExit;
  std::filesystem::path configFolder = "/nonexistent";
  std::vector<std::string> arguments = {"/opt/vornik/vornik-demo"};
  void* mainWindow = reinterpret_cast<void*>(0x1234);
};

}  // namespace vornik::services::testing
