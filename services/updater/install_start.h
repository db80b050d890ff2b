#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/result.h"

namespace vornik::services::updater {

// What the installer's runner does once the installer has ended, whatever its result.
struct AfterInstall {
  // Started once this process has ended too; none: nothing is started.
  std::optional<std::vector<std::string>> relaunch;
  // The package the installer was given, removed with its folder; empty: none.
  std::filesystem::path package;
  // Where a failed installation is recorded for the next start (written whole or not at all,
  // see install_failure.h), and cleared after a successful one; empty: nowhere.
  std::filesystem::path failureFile;
  // The update's version, recorded with a failure.
  std::string version;
  // A descriptor that holds the lock of the package's folder (package_folder.h), or -1. The
  // runner keeps its copy open until it has removed the folder, so a program started meanwhile
  // does not take the folder for one a killed program left behind.
  int packageLock = -1;
};

// Starts `installer` (program first, no shell in between) under a runner process of its own
// that outlives this one. The runner passes the installer's error output on and keeps its last
// line, waits for it to end, removes the package, records the failure or clears an old one,
// then does `after.relaunch`. Answers only whether the installer could be started, with the
// system's reason when not.
Result<void> startInstaller(const std::vector<std::string>& installer, const AfterInstall& after);

}  // namespace vornik::services::updater
