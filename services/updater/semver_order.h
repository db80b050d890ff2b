#pragma once

#include "manifest/version.h"

namespace vornik::services::updater {

using manifest::SemanticVersion;

// Orders versions by semantic-version precedence (major, minor, patch, then pre-release, where a
// version with a pre-release is lower), with build metadata as the last tie-break (none is
// lowest, then identifier by identifier as for the pre-release). Negative, zero or positive.
int compareVersions(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace vornik::services::updater
