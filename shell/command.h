#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "shell/command_fwd.h"

namespace vornik::shell {

// One call of the page: "plugin:<service>|<command>" with its arguments.
struct CommandRequest {
  std::string name;            // the full name as the page sent it
  std::string service;         // "sql" for "plugin:sql|execute"
  std::string command;         // "execute"
  Json args = Json::object();  // the JSON record; empty object when the body was raw
  std::optional<Bytes> body;   // the raw body when the page sent bytes
  Headers headers;             // the call's option headers
  std::string windowLabel;
  std::string webviewLabel;
  std::string origin;
  std::uint64_t page = 0;  // the page load the call came from (see ChannelHub)
  // The service's global scope from the application's grants, {"allow": [...], "deny": [...]},
  // or null when the grants give it none.
  Json globalScope;
};

// JSON already written out, for answers whose key order matters (rows keep column order).
struct JsonText {
  std::string text;
};

}  // namespace vornik::shell
