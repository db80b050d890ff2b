#include "services/process/process_service.h"

#include <cstdio>
#include <cstdlib>

#include "services/process/relaunch.h"
#include "shell/command.h"
#include "shell/service_host.h"

namespace vornik::services::process {

namespace {

using shell::CommandAnswer;
using shell::CommandRequest;
using shell::Json;
using shell::Reply;

class ProcessService final : public shell::HostService {
 public:
  ProcessService() : HostService("process") {
    addCommand("restart", [this](CommandRequest, Reply reply) { restart(std::move(reply)); });
    addCommand("exit", [this](CommandRequest request, Reply reply) {
      auto code = exitCodeFrom(request.args);
      if (!code) {
        reply(code.failure());
        return;
      }
      reply(CommandAnswer(Json(nullptr)));
      host()->requestExit(*code);
    });
  }

  Result<void> setup(const Json& settings, shell::ServiceHost& host) override {
    (void)settings;
    setHost(host);
    // Read now: once an update has replaced the file, the running image's link no longer
    // names the path the new program is at.
    executable_ = currentExecutable();
    return {};
  }

 private:
  void restart(Reply reply) {
    if (!executable_) {
      reply(executable_.failure());
      return;
    }
    // Checked before quitting, so a program that cannot start again keeps running.
    if (auto startable = checkStartable(*executable_); !startable) {
      reply(startable.failure());
      return;
    }
    auto command = relaunchCommand(*executable_, host()->processArguments());
    reply(CommandAnswer(Json(nullptr)));
    // The new process starts only after every service's exit step (databases closed).
    host()->requestExit(0, [command = std::move(command)] {
      if (auto started = startDetached(command); !started) {
        std::fprintf(stderr, "failed to restart: %s\n", started.error().c_str());
        std::fflush(stderr);
        std::_Exit(1);
      }
    });
  }

  Result<std::string> executable_ = fail("the process service has not started");
};

}  // namespace

std::unique_ptr<shell::HostService> makeProcessService() {
  return std::make_unique<ProcessService>();
}

}  // namespace vornik::services::process
