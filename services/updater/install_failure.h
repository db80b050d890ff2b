#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vornik::services::updater {

// Why the last installation of an update failed, as the installer's runner wrote it once the
// installer had ended (the program itself had ended by then). The file holds two lines: the
// update's version, then the reason. The next check shows it with that version.
struct InstallFailure {
  std::string version;
  std::string reason;
};

// The file in the per-user configuration folder.
std::filesystem::path installFailureFile(const std::filesystem::path& configDir);

// The file's first line for an installation of `version`; the runner adds the reason's line.
std::string installFailureHead(std::string_view version);

// The recorded failure, or nothing when there is none or the file is not one.
std::optional<InstallFailure> readInstallFailure(const std::filesystem::path& file);

// Forgets the recorded failure (a new installation starts, or nothing is offered any more).
void clearInstallFailure(const std::filesystem::path& file);

}  // namespace vornik::services::updater
