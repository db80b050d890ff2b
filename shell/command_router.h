#pragma once

#include <map>
#include <memory>
#include <string>

#include "shell/channel.h"
#include "shell/command_check.h"
#include "shell/command_fwd.h"
#include "shell/request_head.h"
#include "shell/service_registry.h"
#include "shell/task_pool.h"
#include "shell/wire_contract.h"

namespace vornik::shell {

// Checks, dispatches and answers the page's commands.
class CommandRouter {
 public:
  struct Options {
    std::string bridgeKey;  // the per-run key every request must carry
    std::string ownOrigin;  // the served origin, e.g. "vornik://localhost"
    std::string appVersion;
  };
  // Each service's global scope from the grants, by service name, as its commands receive it.
  using GlobalScopes = std::map<std::string, Json>;

  CommandRouter(const ServiceRegistry& services, std::shared_ptr<const CommandCheck> check,
                std::shared_ptr<ChannelHub> channels, TaskPool& pool, Options options,
                GlobalScopes globalScopes = {});
  ~CommandRouter();
  CommandRouter(const CommandRouter&) = delete;
  CommandRouter& operator=(const CommandRouter&) = delete;

  // Whether `key` is the run's key, compared in time that depends only on the lengths.
  bool acceptsKey(std::string_view key) const;

  // Decides what can be decided before the body is read: the run's key, then the command
  // check for the request's origin. The failure is the page's error text.
  Result<void> admit(const IpcHead& head) const;

  // Runs an admitted request: its body is parsed on a worker, never on the caller's thread,
  // and the command runs there. Answers through `reply` exactly once, from any thread; a
  // command that throws answers its failure.
  void run(IpcRequest request, Reply reply) const;

  // admit, then run.
  void route(IpcRequest request, Reply reply) const;

 private:
  void dispatch(CommandRequest request, Reply reply) const;

  const ServiceRegistry& services_;
  std::shared_ptr<const CommandCheck> check_;
  std::shared_ptr<ChannelHub> channels_;
  TaskPool& pool_;
  Options options_;
  GlobalScopes globalScopes_;
};

// Compares two texts in time that depends only on their lengths.
bool sameKey(std::string_view a, std::string_view b);

// The refusal of a request without the run's key: writes a line with `name` (the request's name,
// or as much of it as was read) to the error output and gives the page's text.
Failure refuseWithoutKey(std::string_view name);

}  // namespace vornik::shell
