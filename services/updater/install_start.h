#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/result.h"

namespace vornik::services::updater {

// Starts `installer` (program first, no shell in between) as a process of its own that
// outlives this one; once it has ended and this process has ended too, `relaunch` (when
// given) is started the same way. Answers only whether the installer could be started, with
// the system's reason when not.
Result<void> startInstaller(const std::vector<std::string>& installer,
                            const std::optional<std::vector<std::string>>& relaunch);

}  // namespace vornik::services::updater
