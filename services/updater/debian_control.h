#pragma once

// What a Debian package says it is: the `Package` and `Version` fields of the `control` file in
// its control archive.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace vornik::services::updater {

struct PackageControl {
  std::string name;
  std::string version;
};

// Reads the two fields from the text of a control file: "Name: value" lines (field names in any
// letter case; lines starting with a blank continue the field before), up to the first empty
// line. Each must be there once.
Result<PackageControl> parseControlFields(std::string_view text);

// The most read of a package's control archive, compressed and unpacked alike: a control archive
// holds the control file, checksums and the maintainer scripts, a few kilobytes.
inline constexpr std::uint64_t kMaxControlBytes = std::uint64_t{1} << 20;

// Reads the control file of the Debian package `deb` (an `ar` archive holding
// control.tar[.gz|.xz|.zst]) with libarchive, reading at most `maxBytes` of the control archive.
Result<PackageControl> readPackageControl(const std::filesystem::path& deb,
                                          std::uint64_t maxBytes = kMaxControlBytes);

}  // namespace vornik::services::updater
