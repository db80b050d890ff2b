/*
 * Keeps services in a vector whose order is the start-up order; `find` scans it by name and gives
 * the first match or null.
 */
#include "shell/service_registry.h"

#include <algorithm>

namespace vornik::shell {

void ServiceRegistry::add(std::unique_ptr<HostService> service) {
  // Dropping any same-named entry first keeps names unique, so `find` never sees two matches.
  std::erase_if(services_, [&](const auto& present) { return present->name() == service->name(); });
  services_.push_back(std::move(service));
}

HostService* ServiceRegistry::find(std::string_view name) const {
  const auto found = std::find_if(services_.begin(), services_.end(),
                                  [&](const auto& service) { return service->name() == name; });
  return found == services_.end() ? nullptr : found->get();
}

}  // namespace vornik::shell
