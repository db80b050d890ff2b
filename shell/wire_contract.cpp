/*
 * Builds the wire's derived texts from the shared constants: the page's wake call, a channel
 * argument, the body-type lookup and the command-path test.
 */
#include "shell/wire_contract.h"

#include "shell/text.h"

namespace vornik::shell {

std::string wakeScript(std::uint32_t channelId) {
  const std::string bridge = "window." + std::string(kBridgeGlobal);
  // Each && stops early on a missing bridge or wake member; for id 7 this gives
  // window.__VORNIK_IPC__ && window.__VORNIK_IPC__.wake && window.__VORNIK_IPC__.wake(7).
  return bridge + " && " + bridge + ".wake && " + bridge + ".wake(" + std::to_string(channelId) +
         ")";
}

std::string channelArgument(std::uint32_t id) {
  // Channel 5 becomes "__CHANNEL__:5".
  return std::string(kChannelArgumentPrefix) + std::to_string(id);
}

std::optional<BodyType> bodyTypeOf(std::string_view type) {
  // The comparison is exact, so a change of case or any added parameter gives no type.
  if (type == kJsonType) return BodyType::kJson;
  if (type == kBytesType) return BodyType::kBytes;
  return std::nullopt;
}

bool isCommandPath(std::string_view path) { return path.starts_with(kIpcPrefix); }

}  // namespace vornik::shell
