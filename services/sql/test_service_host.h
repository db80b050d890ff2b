/*
 * Lets sql service tests run without a real shell. Any posted or background task finishes before
 * the call returns, so its effects can be checked right after. Channels always fail, and an exit
 * request only records its code.
 */
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/service_host.h"

namespace vornik::services::sql {

// A ServiceHost for tests: a given configuration folder, tasks run on the calling thread.
class TestServiceHost final : public shell::ServiceHost {
 public:
  explicit TestServiceHost(std::filesystem::path configDir) : configDir_(std::move(configDir)) {}

  void postToMain(std::function<void()> task) override { task(); }
  void runInBackground(std::function<void()> task) override { task(); }
  Result<shell::ChannelSender> channel(const shell::CommandRequest&, std::string_view) override {
    return fail("no channels in tests");
  }
  // The exit callback is dropped. Tests read exitCode, which stays -1 until requestExit is called.
  void requestExit(int code, std::function<void()>) override { exitCode = code; }
  const std::filesystem::path& configDir() const override { return configDir_; }
  const std::vector<std::string>& processArguments() const override { return arguments_; }
  void* nativeWindow(std::string_view) const override { return nullptr; }

  int exitCode = -1;

 private:
  std::filesystem::path configDir_;
  std::vector<std::string> arguments_{"vornik-demo"};
};

}  // namespace vornik::services::sql
