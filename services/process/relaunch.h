#pragma once

#include <string>
#include <vector>

#include "shell/command_fwd.h"
#include "shell/result.h"

namespace vornik::services::process {

// The command that starts this application again: the executable file the process was
// started from, then the process's own arguments (all but the program path) unchanged.
std::vector<std::string> relaunchCommand(const std::string& executable,
                                         const std::vector<std::string>& processArguments);

// The `code` argument of "exit": a whole number that fits the platform's exit status.
Result<int> exitCodeFrom(const shell::Json& args);

// Platform parts.
// The absolute path of the running executable, read while it still names this program.
Result<std::string> currentExecutable();
// Whether the executable can be started now; the failure says why not.
Result<void> checkStartable(const std::string& executable);
// Starts `command` (program first) as an independent process, with no shell in between,
// the same environment and working folder, and none of this process's open files.
Result<void> startDetached(const std::vector<std::string>& command);

}  // namespace vornik::services::process
