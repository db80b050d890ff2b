#pragma once

#include <map>
#include <memory>
#include <string>

#include "manifest/command_check.h"
#include "shell/channel.h"
#include "shell/command.h"
#include "shell/service_registry.h"
#include "shell/task_pool.h"

namespace vornik::shell {

// A command request as it came over the page channel, before anything is trusted.
struct IpcRequest {
  std::string name;  // full command name
  Headers headers;   // every request header, names in lower case
  Bytes body;
  std::string windowLabel;
  std::string webviewLabel;
  std::string origin;
};

inline constexpr std::string_view kKeyHeader = "x-vornik-key";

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

  CommandRouter(const ServiceRegistry& services,
                std::shared_ptr<const manifest::CommandCheck> check,
                std::shared_ptr<ChannelHub> channels, TaskPool& pool, Options options,
                GlobalScopes globalScopes = {});

  // Answers through `reply` exactly once, from any thread.
  void route(IpcRequest request, Reply reply) const;

 private:
  void dispatch(CommandRequest request, Reply reply) const;

  const ServiceRegistry& services_;
  std::shared_ptr<const manifest::CommandCheck> check_;
  std::shared_ptr<ChannelHub> channels_;
  TaskPool& pool_;
  Options options_;
  GlobalScopes globalScopes_;
};

// Compares two texts in time that depends only on their lengths.
bool sameKey(std::string_view a, std::string_view b);

}  // namespace vornik::shell
