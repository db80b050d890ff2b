#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/channel.h"
#include "shell/command_fwd.h"

namespace vornik::shell {

// What the shell offers a host service while it runs. Implemented by the platform backend.
class ServiceHost {
 public:
  virtual ~ServiceHost() = default;

  // Runs a task on the UI thread (the only thread that may touch the window system).
  virtual void postToMain(std::function<void()> task) = 0;
  // Runs a task on the worker pool.
  virtual void runInBackground(std::function<void()> task) = 0;
  // The sending end of a channel that `request`'s page passed as an argument
  // ("__CHANNEL__:<id>"). Messages for a page that has since been replaced are dropped.
  virtual Result<ChannelSender> channel(const CommandRequest& request,
                                        std::string_view argument) = 0;
  // Quits the event loop: the services' exit steps run, then `afterExitSteps` (when given),
  // then the process ends with `code`.
  virtual void requestExit(int code, std::function<void()> afterExitSteps = {}) = 0;
  // The per-user application configuration folder (it may not exist yet).
  virtual const std::filesystem::path& configDir() const = 0;
  // The process's own arguments, program path first.
  virtual const std::vector<std::string>& processArguments() const = 0;
  // The platform's handle of a window by label (GtkWindow* on GTK), or null.
  virtual void* nativeWindow(std::string_view label) const = 0;
};

}  // namespace vornik::shell
