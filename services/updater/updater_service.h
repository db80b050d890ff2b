#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/host_service.h"

namespace vornik::services::updater {

// What the updater needs from outside, replaceable in unit tests.
struct UpdaterEnvironment {
  std::string currentVersion;
  // Starts the installer and, after it and this process have ended, the relaunch command.
  std::function<Result<void>(const std::vector<std::string>& installer,
                             const std::optional<std::vector<std::string>>& relaunch)>
      startInstaller;
};

// Checks for, downloads and installs new versions of the application.
std::unique_ptr<shell::HostService> makeUpdaterService();
std::unique_ptr<shell::HostService> makeUpdaterService(UpdaterEnvironment environment);

}  // namespace vornik::services::updater
