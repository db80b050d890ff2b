#pragma once

// Reading the authored permission data (JSON under manifest/) and writing it out as C++
// tables. Used by the build-time generator and by the tests; never by the program itself.

#include <filesystem>
#include <string>

#include "manifest/acl.h"
#include "shell/result.h"

namespace vornik::manifest::acl {

// Reads every "*.json" file of `folder` as one permission manifest. The format:
//   {"manifest": name, "default": [member...],
//    "permissions": [{"id", "allow"?, "deny"?, "description"?, "scopeAllow"?, "scopeDeny"?,
//                     "targets"?, "version"?}...],
//    "sets": [{"id", "description"?, "members"}...]}
// with scope values {"path": text} or {"url": text}. Unknown keys, wrong types, duplicate
// identifiers and duplicate manifest names are refused.
Result<PermissionManifests> loadManifests(const std::filesystem::path& folder);

// Reads the program's permission list:
//   {"windows": [...], "webviews": [...], "context": "local" | {"remote": pattern},
//    "permissions": [qualified identifier...]}
Result<PermissionList> loadPermissionList(const std::filesystem::path& file);

// The C++ source that defines `generatedAcl()` with these manifests and grants.
std::string emitTables(const PermissionManifests& manifests, const ResolvedGrants& grants);

}  // namespace vornik::manifest::acl
