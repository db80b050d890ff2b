#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace vornik::manifest {

// A semantic version (semver.org 2.0.0).
struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string preRelease, buildMetadata;
  bool operator==(const SemanticVersion&) const = default;
};

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]" exactly as semver 2.0.0 writes it: numbers
// without leading zeros, identifiers of [0-9A-Za-z-], nothing around it.
Result<SemanticVersion> parseSemanticVersion(std::string_view text);

}  // namespace vornik::manifest
