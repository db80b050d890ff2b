#pragma once

// The update helper's work, run as root: it installs exactly the bytes whose signature it has
// checked itself. The package it is given lies in a folder the user's programs can write, so
// it is first copied into a folder only root can write, verified there against the public key
// built into the helper, and only that copy is unpacked, checked and installed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/updater/caller_rights.h"
#include "shell/result.h"

namespace vornik::services::updater {

struct PackageInstall {
  std::filesystem::path package;    // the download, as the program left it
  std::optional<CallerIds> caller;  // whose rights it is opened with; none: root's own
  std::string signature;            // its minisign signature, Base64
  std::string version;              // the announced version the signature must name
  std::string publicKey;            // Base64 of the minisign public key file
  // A folder only root may write (made when missing); each run works in a new folder in it.
  std::filesystem::path workRoot;
  // The package installer; the verified package's path is added as its last argument.
  std::vector<std::string> installer;
  std::uint64_t maxBytes = 0;  // of the package, and of all an archive unpacks to
  std::size_t maxEntries = 0;  // of an archive
  // What the Debian package must say it is: this program, newer than the installed version (a
  // signature without a version part holds for any announced version, so it is the package
  // itself that keeps an older signed release out).
  std::string packageName;
  std::string installedVersion;
  // Asked between steps and blocks; true stops the work (its folder is removed first).
  std::function<bool()> stopRequested = [] { return false; };
};

// The announced version must be a plain version, of a semantic version's characters
// ([0-9A-Za-z.+-]): it ends up in the helper's one-line messages.
Result<void> checkAnnouncedVersion(std::string_view version);

// Copies, verifies, unpacks (a ZIP archive), checks and installs the package, then removes its
// copy. Answers the installer's exit status (0 when it succeeded); a failure before the
// installer ran says why, and nothing was installed.
Result<int> installVerifiedPackage(const PackageInstall& install);

}  // namespace vornik::services::updater
