#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/channel.h"
#include "shell/service_host.h"

namespace vornik::shell::testing {

// A service host for unit tests. UI tasks wait in a queue until the test runs them; background
// tasks run at once on the calling thread; channels open on a hub the test reads; an exit
// request is recorded instead of ending anything.
class FakeServiceHost final : public ServiceHost {
 public:
  explicit FakeServiceHost(std::filesystem::path configDir = "/nonexistent");

  void postToMain(std::function<void()> task) override;
  void runInBackground(std::function<void()> task) override { task(); }
  Result<ChannelSender> channel(const CommandRequest& request, std::string_view argument) override;
  void requestExit(int code, std::function<void()> afterExitSteps) override;
  const std::filesystem::path& configDir() const override { return configFolder; }
  const std::vector<std::string>& processArguments() const override { return arguments; }
  void* nativeWindow(std::string_view label) const override;

  // Runs the queued UI tasks, including those they queue, on the calling thread.
  void runMainTasks();

  // The channels the page's commands opened.
  std::shared_ptr<ChannelHub> hub;
  // What the last exit request asked for.
  std::optional<int> exitCode;
  std::function<void()> afterExit;
  std::filesystem::path configFolder;
  std::vector<std::string> arguments = {"/opt/vornik/vornik-demo"};
  // The handle `nativeWindow("main")` answers; any other label has no window.
  void* mainWindow;

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> mainTasks_;
};

}  // namespace vornik::shell::testing
