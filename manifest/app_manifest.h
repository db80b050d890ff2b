#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "manifest/acl.h"
#include "manifest/acl_tables.h"
#include "manifest/command_check.h"
#include "manifest/url.h"
#include "manifest/version.h"
#include "shell/embedded_files.h"
#include "shell/window_settings.h"

namespace vornik::manifest {

using Json = nlohmann::json;

// One window: what the shell draws it with, and what the manifest can say beyond that (kept so
// the manifest reads back whole; the GTK backend has no use for it).
struct WindowDefinition : shell::WindowSettings {
  bool create = true;
  bool maximizable = true, minimizable = true;
  bool transparent = false, visibleOnAllWorkspaces = false, contentProtected = false;
  bool shadow = true, dragDropEnabled = true;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string description;
  std::string buildPackageName;
  std::string authors;
};

// The shell shows the window icon as it is decoded.
using RgbaImage = shell::RgbaImage;

// Host-service settings by service name; a service without a section gets JSON null.
struct ServiceSettings {
  std::map<std::string, Json> sections;
  const Json& sectionFor(const std::string& service) const {
    static const Json kNone = nullptr;
    const auto found = sections.find(service);
    return found == sections.end() ? kNone : found->second;
  }
};

// Nothing is set: no content-security policy, no extra response headers, no asset scope.
struct SecuritySettings {
  std::optional<std::string> contentSecurityPolicy;
  std::map<std::string, std::string> headers;
  std::vector<std::string> assetProtocolScope;
};

// The permission half. The manifests and the grants are the tables the build
// generated; `grants` is their owning copy, from which the command check was made.
struct Permissions {
  const acl::AclTables* tables = nullptr;
  acl::ResolvedGrants grants;

  // The global scope of a service as JSON: {"allow": [...], "deny": [...]}, or null.
  Json globalScopeFor(const std::string& service) const;
};

struct AppManifest {
  std::string productName;
  std::string version;
  std::string identifier;
  std::string devUrl;                    // parsed and checked at build, never contacted
  Url devAddress;                        // devUrl, parsed
  std::string frontendDist;              // where the build took the front end from
  std::filesystem::path frontendFolder;  // frontendDist as a path; not used at run time
  std::vector<WindowDefinition> windows;
  SecuritySettings security;
  std::vector<std::string> bundleIcons;
  ServiceSettings services;
  shell::EmbeddedFiles embeddedFiles;
  std::optional<RgbaImage> defaultWindowIcon;
  PackageInfo package;
  Permissions permissions;
  std::shared_ptr<const CommandCheck> commandCheck;
};

// Builds the whole manifest. Any failure inside is fatal for the process (see the host
// start-up): it throws FatalManifestError (manifest/fatal.h), whose text names the source
// position src/lib:42:14.
AppManifest buildManifest(shell::EmbeddedFiles files);

// The manifest thread's whole body.
AppManifest manifestThreadBody(shell::EmbeddedFiles files);

}  // namespace vornik::manifest
