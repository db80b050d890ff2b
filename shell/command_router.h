#pragma once

#include <map>
#include <memory>
#include <string>

#include "shell/channel.h"
#include "shell/command_check.h"
#include "shell/command_fwd.h"
#include "shell/service_registry.h"
#include "shell/task_pool.h"
#include "shell/wire_contract.h"

namespace vornik::shell {

// What a command request carries besides its body, as it came over the page channel, before
// anything is trusted.
struct IpcHead {
  std::string name;  // full command name
  Headers headers;   // every request header, names in lower case
  std::string windowLabel;
  std::string webviewLabel;
  std::string origin;  // the origin the request comes from (requestOrigin)
};

struct IpcRequest : IpcHead {
  Bytes body;
};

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

}  // namespace vornik::shell
