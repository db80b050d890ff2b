#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/service_registry.h"

namespace vornik::shell {

// Collects what the application is built from: the host services and the per-run bridge key.
class AppBuilder {
 public:
  explicit AppBuilder(std::vector<std::string> arguments);

  void registerService(std::unique_ptr<HostService> service) { services_.add(std::move(service)); }

  const std::string& bridgeKey() const { return bridgeKey_; }
  ServiceRegistry& services() { return services_; }
  const std::vector<std::string>& arguments() const { return arguments_; }

 private:
  std::vector<std::string> arguments_;
  std::string bridgeKey_;
  ServiceRegistry services_;
};

// Why building the application failed, in the form the start-up reports it.
struct BuildError {
  std::string diagnostic;  // e.g. PluginInitialization("sql", "...")
};

// 16 random bytes from the operating system, as 32 hexadecimal digits.
std::string newBridgeKey();

}  // namespace vornik::shell
