/*
 * Checks that registering a name again drops the earlier service and appends the new one; each
 * service carries a generation number so the two registrations can be told apart.
 */
#include "shell/service_registry.h"

#include <gtest/gtest.h>

namespace vornik::shell {
namespace {

class NamedService final : public HostService {
 public:
  NamedService(std::string name, int made) : HostService(std::move(name)), generation(made) {}
  int generation;
};

TEST(ServiceRegistry, ASecondRegistrationReplacesTheFirstAndMovesToTheEnd) {
  ServiceRegistry registry;
  for (const char* name : {"updater", "process", "dialog"}) {
    registry.add(std::make_unique<NamedService>(name, 1));
  }
  // Re-adding "updater" turns the order updater, process, dialog into process, dialog, updater.
  registry.add(std::make_unique<NamedService>("updater", 2));

  std::vector<std::string> order;
  for (const auto& service : registry.services()) order.push_back(service->name());
  EXPECT_EQ(order, (std::vector<std::string>{"process", "dialog", "updater"}));
  // The cast holds because every service added here is a NamedService; generation 2 shows `find`
  // returns the newer one.
  EXPECT_EQ(static_cast<NamedService*>(registry.find("updater"))->generation, 2);
}

}  // namespace
}  // namespace vornik::shell
