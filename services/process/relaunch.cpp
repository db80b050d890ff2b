/*
 * Builds the argument list that starts the application again and checks the "exit" command's code
 * argument.
 */
#include "services/process/relaunch.h"

#include <limits>

#include "shell/command.h"

namespace vornik::services::process {

std::vector<std::string> relaunchCommand(const std::string& executable,
                                         const std::vector<std::string>& processArguments) {
  std::vector<std::string> command{executable};
  // Keeping everything after element 0 drops the launch path, such as "./vornik-demo", in favour
  // of the resolved executable.
  if (processArguments.size() > 1) {
    command.insert(command.end(), processArguments.begin() + 1, processArguments.end());
  }
  return command;
}

Result<int> exitCodeFrom(const shell::Json& args) {
  const auto invalid = fail("invalid exit code: expected a whole number");
  if (!args.is_object() || !args.contains("code")) return invalid;
  const auto& code = args["code"];
  if (!code.is_number_integer()) return invalid;
  // A value like 4294967296 passes the integer check but lies above the int range, so the range
  // test refuses it.
  const auto value = code.get<std::int64_t>();
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    return invalid;
  }
  return static_cast<int>(value);
}

}  // namespace vornik::services::process
