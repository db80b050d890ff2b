#pragma once

// The update helper's work, run as root: it installs exactly the bytes whose signature it has
// checked itself. The package it is given lies in a folder the user's programs can write, so
// it is first copied into a folder only root can write, verified there against the public key
// built into the helper, and only that copy is unpacked and installed.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/result.h"

namespace vornik::services::updater {

struct PackageInstall {
  std::filesystem::path package;  // the download, as the program left it
  std::string signature;          // its minisign signature, Base64
  std::string version;            // the announced version the signature must name
  std::string publicKey;          // Base64 of the minisign public key file
  // A folder only root may write (made when missing); each run works in a new folder in it.
  std::filesystem::path workRoot;
  // The package installer; the verified package's path is added as its last argument.
  std::vector<std::string> installer;
  std::uint64_t maxBytes = 0;
};

// Copies, verifies, unpacks (a ZIP archive) and installs the package, then removes its copy.
// Answers the installer's exit status (0 when it succeeded); a failure before the installer
// ran says why, and nothing was installed.
Result<int> installVerifiedPackage(const PackageInstall& install);

}  // namespace vornik::services::updater
