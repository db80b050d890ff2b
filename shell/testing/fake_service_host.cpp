/*
 * Implements the test host. UI tasks queue under a mutex until runMainTasks drains them in order.
 * Channels open on the shared hub from the parsed argument. Exit requests only record their code
 * and steps. Only the "main" label yields a window handle.
 */
#include "shell/testing/fake_service_host.h"

#include <utility>

#include "shell/command.h"

namespace vornik::shell::testing {

namespace {
// Only its address counts: it stands for the platform's window.
char windowStandIn;
}  // namespace

FakeServiceHost::FakeServiceHost(std::filesystem::path configDir)
    : hub(std::make_shared<ChannelHub>([](PageLoad, std::uint32_t) {})),
      configFolder(std::move(configDir)),
      mainWindow(&windowStandIn) {}

void FakeServiceHost::postToMain(std::function<void()> task) {
  const std::lock_guard lock(mutex_);
  mainTasks_.push_back(std::move(task));
}

Result<ChannelSender> FakeServiceHost::channel(const CommandRequest& request,
                                               std::string_view argument) {
  VORNIK_TRY(const auto id, parseChannelArgument(argument));
  return hub->open(request.page, id);
}

void FakeServiceHost::requestExit(int code, std::function<void()> afterExitSteps) {
  // Each request overwrites the previous one, so only the latest is kept.
  exitCode = code;
  afterExit = std::move(afterExitSteps);
}

void* FakeServiceHost::nativeWindow(std::string_view label) const {
  return label == "main" ? mainWindow : nullptr;
}

void FakeServiceHost::runMainTasks() {
  while (true) {
    std::function<void()> task;
    {
      const std::lock_guard lock(mutex_);
      // Returns only once the queue is empty, including tasks queued during this call.
      if (mainTasks_.empty()) return;
      task = std::move(mainTasks_.front());
      mainTasks_.erase(mainTasks_.begin());
    }
    task();
  }
}

}  // namespace vornik::shell::testing
