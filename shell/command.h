#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/result.h"

namespace vornik::shell {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
using Headers = std::map<std::string, std::string>;  // header names in lower case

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

// A command answers JSON (a text is a JSON string), JSON text, or raw bytes.
using CommandAnswer = std::variant<Json, JsonText, Bytes>;
using CommandOutcome = Result<CommandAnswer>;

// Called exactly once, from any thread, with the command's answer or its error text.
using Reply = std::function<void(CommandOutcome)>;

// Runs on a worker thread; may hand the reply on to another thread and return at once.
using CommandHandler = std::function<void(CommandRequest, Reply)>;

}  // namespace vornik::shell
