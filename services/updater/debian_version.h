#pragma once

#include <string_view>

namespace vornik::services::updater {

// Whether `text` is written as a Debian package version: [epoch:]upstream[-revision], the epoch
// digits, the upstream part starting with a digit and made of letters, digits and ".+~-:", the
// revision of letters, digits and ".+~".
bool isDebianVersion(std::string_view text);

// Orders two Debian package versions as dpkg does: the epoch as a number, then the upstream
// part, then the revision, each compared in runs of non-digits (letters before other signs,
// "~" before everything, even the end) and runs of digits (as numbers). Negative, zero or
// positive. Both must pass isDebianVersion.
int compareDebianVersions(std::string_view a, std::string_view b);

}  // namespace vornik::services::updater
