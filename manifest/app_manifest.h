#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "manifest/command_check.h"
#include "shell/embedded_files.h"

namespace vornik::manifest {

using Json = nlohmann::json;

struct WindowDefinition {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";  // an application page; "index.html" stands for the root
  std::string title;
  double width = 800, height = 600;
  std::optional<double> minWidth, minHeight, maxWidth, maxHeight;
  std::optional<double> x, y;
  bool center = false;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool fullscreen = false, maximized = false;
  bool focus = true, focusable = true, visible = true, decorations = true;
  bool transparent = false, alwaysOnTop = false, alwaysOnBottom = false;
  bool visibleOnAllWorkspaces = false, contentProtected = false, skipTaskbar = false;
  bool shadow = true, dragDropEnabled = true;
};

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string preRelease, buildMetadata;
  bool operator==(const SemanticVersion&) const = default;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string description;
  std::string buildPackageName;
  std::string authors;
};

struct RgbaImage {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0, height = 0;
};

// Host-service settings by service name; a service without a section gets JSON null.
struct ServiceSettings {
  std::map<std::string, Json> sections;
  const Json& sectionFor(const std::string& service) const {
    static const Json kNone = nullptr;
    const auto found = sections.find(service);
    return found == sections.end() ? kNone : found->second;
  }
};

struct AppManifest {
  std::string productName;
  std::string version;
  std::string identifier;
  std::string devUrl;        // parsed and checked at build, never contacted
  std::string frontendDist;  // where the build took the front end from
  std::vector<WindowDefinition> windows;
  std::vector<std::string> bundleIcons;
  ServiceSettings services;
  shell::EmbeddedFiles embeddedFiles;
  std::optional<RgbaImage> defaultWindowIcon;
  PackageInfo package;
  std::shared_ptr<const CommandCheck> commandCheck;
};

// Builds the whole manifest. Any failure inside is fatal for the process (see the host start-up).
AppManifest buildManifest(shell::EmbeddedFiles files);

// The manifest thread's whole body.
AppManifest manifestThreadBody(shell::EmbeddedFiles files);

}  // namespace vornik::manifest
