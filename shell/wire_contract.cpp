#include "shell/wire_contract.h"

#include "shell/text.h"

namespace vornik::shell {

std::string wakeScript(std::uint32_t channelId) {
  const std::string bridge = "window." + std::string(kBridgeGlobal);
  return bridge + " && " + bridge + ".wake && " + bridge + ".wake(" + std::to_string(channelId) +
         ")";
}

std::string channelArgument(std::uint32_t id) {
  return std::string(kChannelArgumentPrefix) + std::to_string(id);
}

bool isCommandPath(std::string_view path) { return path.starts_with(kIpcPrefix); }

std::optional<std::string> commandNameOf(std::string_view address) {
  if (!address.starts_with(kServedOrigin)) return std::nullopt;
  auto path = address.substr(kServedOrigin.size());
  if (!isCommandPath(path)) return std::nullopt;
  // The name is the path's last part: a query or fragment is not part of it.
  path = path.substr(kIpcPrefix.size());
  return percentDecode(path.substr(0, path.find_first_of("?#")));
}

}  // namespace vornik::shell
