/*
 * Keeps a service's command handlers in a map keyed by name. findCommand copies the name into a
 * string for the lookup, and addCommand replaces any earlier handler of the same name.
 */
#include "shell/host_service.h"

#include "shell/command.h"

namespace vornik::shell {

const CommandHandler* HostService::findCommand(std::string_view command) const {
  const auto found = commands_.find(std::string(command));
  return found == commands_.end() ? nullptr : &found->second;
}

void HostService::addCommand(std::string command, CommandHandler handler) {
  commands_.insert_or_assign(std::move(command), std::move(handler));
}

}  // namespace vornik::shell
