#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vornik::services::updater {

// What the updater tells the update server about the running program.
struct Platform {
  std::string target;      // "linux", "windows"
  std::string arch;        // "x86_64"
  std::string bundleType;  // how the running program was installed: "deb", "nsis", "unknown"
};

// This edition: "linux", the processor it was built for, and the bundle type from `marker`.
Platform currentPlatform(const std::filesystem::path& marker);
// The package leaves this mark beside the program it installs ("deb"); a program started from
// anywhere else has no mark and reports "unknown".
std::filesystem::path bundleMarkerFor(const std::filesystem::path& executable);

// The keys of the release record's `platforms` object to try, in order: target-arch-bundle
// (only when the bundle type is known), then target-arch.
std::vector<std::string> platformKeys(const Platform& platform);

// The endpoint template with its placeholders filled: each percent-encoded form first
// ("%7B%7Btarget%7D%7D"), then the plain form ("{{target}}").
std::string fillEndpoint(std::string_view endpointTemplate, const Platform& platform,
                         std::string_view currentVersion);

// Whether a URL's scheme is https (in any letter case).
bool usesHttps(std::string_view url);

}  // namespace vornik::services::updater
