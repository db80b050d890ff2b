#include "shell/bridge_script.h"

#include <nlohmann/json.hpp>

namespace vornik::shell {

const std::string& bridgeScriptTemplate();

namespace {

// Puts `value` in place of the quoted `token`, as a JavaScript string literal.
void fill(std::string& script, std::string_view token, std::string_view value) {
  const std::string quoted = "\"" + std::string(token) + "\"";
  const auto at = script.find(quoted);
  if (at != std::string::npos) script.replace(at, quoted.size(), nlohmann::json(value).dump());
}

}  // namespace

std::string bridgeScript(std::string_view key, std::string_view ownOrigin) {
  auto script = bridgeScriptTemplate();
  fill(script, "__VORNIK_OWN_ORIGIN__", ownOrigin);
  fill(script, "__VORNIK_BRIDGE_KEY__", key);
  return script;
}

}  // namespace vornik::shell
