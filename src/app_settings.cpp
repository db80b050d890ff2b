#include "src/app_settings.h"

#include <utility>

#include "manifest/window_icon.h"

namespace vornik {

namespace {

// The colour of the front end's start-up screen (the theme's slate-100): the window shows it
// from its first frame, so the page's first screen follows without a white flash.
constexpr shell::RgbColor kStartScreenColor{0xf1, 0xf5, 0xf9};

}  // namespace

shell::AppSettings appSettingsOf(manifest::AppManifest manifest) {
  shell::AppSettings settings;
  settings.productName = std::move(manifest.productName);
  settings.identifier = std::move(manifest.identifier);
  settings.version = std::move(manifest.version);
  for (const auto& definition : manifest.windows) {
    if (!definition.create) continue;
    settings.windows.push_back(static_cast<const shell::WindowSettings&>(definition));
    settings.windows.back().backgroundColor = kStartScreenColor;
  }
  settings.windowIcon = [icon = std::move(manifest.defaultWindowIcon)] {
    return manifest::windowIconAt(icon, manifest::systemIconSize());
  };
  settings.serviceSettings = std::move(manifest.services.sections);
  for (const auto& [service, scope] : manifest.permissions.grants.globalScope) {
    settings.globalScopes[service] = manifest.permissions.globalScopeFor(service);
  }
  settings.commandCheck = std::move(manifest.commandCheck);
  settings.embeddedFiles = std::move(manifest.embeddedFiles);
  return settings;
}

}  // namespace vornik
