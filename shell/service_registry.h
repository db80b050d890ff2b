#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "shell/host_service.h"

namespace vornik::shell {

// The registered host services in start-up order.
class ServiceRegistry {
 public:
  // A service registered under a name already present replaces the earlier one and moves to
  // the end of the start-up order.
  void add(std::unique_ptr<HostService> service);

  HostService* find(std::string_view name) const;
  const std::vector<std::unique_ptr<HostService>>& services() const { return services_; }

 private:
  std::vector<std::unique_ptr<HostService>> services_;
};

}  // namespace vornik::shell
