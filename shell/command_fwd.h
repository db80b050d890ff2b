#pragma once

// The names of the command types, for headers that only pass them along. The JSON library
// is declared here, not defined: a file that builds or reads a command includes
// "shell/command.h".

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <variant>
#include <vector>

#include "shell/result.h"

namespace vornik::shell {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
using Headers = std::map<std::string, std::string>;  // header names in lower case

struct CommandRequest;
struct JsonText;

// A command answers JSON (a text is a JSON string), JSON text, or raw bytes.
using CommandAnswer = std::variant<Json, JsonText, Bytes>;
using CommandOutcome = Result<CommandAnswer>;

// Called exactly once, from any thread, with the command's answer or its error text.
using Reply = std::function<void(CommandOutcome)>;

// Runs on a worker thread; may hand the reply on to another thread and return at once.
using CommandHandler = std::function<void(CommandRequest, Reply)>;

}  // namespace vornik::shell
