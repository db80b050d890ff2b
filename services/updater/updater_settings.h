#pragma once

#include <string>
#include <vector>

#include "services/updater/installer_args.h"
#include "shell/command_fwd.h"
#include "shell/result.h"

namespace vornik::services::updater {

// The updater's section of the manifest, with the test build's replacements applied.
struct UpdaterSettings {
  std::vector<std::string> endpoints;  // templates with placeholders
  std::string pubkey;                  // Base64 of a minisign public key file
  InstallMode installMode = InstallMode::Passive;
  std::vector<std::string> installerArgs;
  std::string caFile;     // empty: the system's trust store
  std::string installer;  // empty: the system's package installer
};

Result<UpdaterSettings> readSettings(const shell::Json& section);

// Test builds only: VORNIK_UPDATE_ENDPOINT, VORNIK_UPDATE_CA_FILE and VORNIK_UPDATE_INSTALLER
// from the environment replace the endpoint, the trusted certificates and the installer. A
// release build has no such step.
void applyTestOverrides(UpdaterSettings& settings);

}  // namespace vornik::services::updater
