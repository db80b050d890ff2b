/*
 * Reads and checks the optional arguments of updater commands from their JSON record. Absent or
 * null values get a default, except rid, which must be given. Any other wrong value gets a fixed
 * invalid-arguments message.
 */
#include "services/updater/command_args.h"

#include "shell/command.h"

namespace vornik::services::updater {

using shell::Json;

Result<long> timeoutArgument(const Json& args) {
  const auto found = args.find("timeout");
  if (found == args.end() || found->is_null()) return 0L;
  // Bounded to one day, 86400000 ms, which also keeps the cast to long in range.
  if (!found->is_number() || found->get<double>() < 0 || found->get<double>() > 86400000.0) {
    return fail("invalid arguments: timeout must be a number of milliseconds");
  }
  const auto ms = static_cast<long>(found->get<double>());
  // A positive fraction such as 0.4 truncates to 0, which would mean no timeout, so it becomes 1.
  return ms == 0 && found->get<double>() > 0 ? 1L : ms;
}

Result<std::map<std::string, std::string>> headersArgument(const Json& args) {
  std::map<std::string, std::string> headers;
  const auto found = args.find("headers");
  if (found == args.end() || found->is_null()) return headers;
  const auto invalid = fail("invalid arguments: headers must be a record of texts");
  if (found->is_object()) {
    for (const auto& [name, value] : found->items()) {
      if (!value.is_string()) return invalid;
      headers[name] = value.get<std::string>();
    }
  } else if (found->is_array()) {
    for (const auto& pair : *found) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
        return invalid;
      }
      // In pair form, a repeated name keeps the last value given.
      headers[pair[0].get<std::string>()] = pair[1].get<std::string>();
    }
  } else {
    return invalid;
  }
  return headers;
}

Result<std::uint32_t> ridArgument(const Json& args) {
  const auto found = args.find("rid");
  // Only integers from 0 to UINT32_MAX pass. They are checked as int64 before the narrowing cast.
  if (found == args.end() || !found->is_number_integer() || found->get<std::int64_t>() < 0 ||
      found->get<std::int64_t>() > std::int64_t{UINT32_MAX}) {
    return fail("invalid arguments: rid must be the number of an update");
  }
  return static_cast<std::uint32_t>(found->get<std::int64_t>());
}

Result<bool> restartArgument(const Json& args) {
  const auto found = args.find("restartAfterInstall");
  if (found == args.end() || found->is_null()) return true;
  if (!found->is_boolean()) {
    return fail("invalid arguments: restartAfterInstall must be true or false");
  }
  return found->get<bool>();
}

}  // namespace vornik::services::updater
