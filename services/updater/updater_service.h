#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/updater/install_start.h"
#include "shell/host_service.h"

namespace vornik::services::updater {

// What the updater needs from outside, replaceable in unit tests.
struct UpdaterEnvironment {
  std::string currentVersion;
  // Starts the installer under a runner that does `after` once it has ended.
  std::function<Result<void>(const std::vector<std::string>& installer, const AfterInstall& after)>
      startInstaller;
  // Where downloads are kept, each in a private folder of its own.
  std::filesystem::path updatesFolder;
  // The update helper that installs a verified package as root.
  std::string installHelper;
};

// Checks for, downloads and installs new versions of the application.
std::unique_ptr<shell::HostService> makeUpdaterService();
std::unique_ptr<shell::HostService> makeUpdaterService(UpdaterEnvironment environment);

}  // namespace vornik::services::updater
