#include "src/app_settings.h"

#include <utility>

#include "manifest/window_icon.h"

namespace vornik {

namespace {

shell::WindowSettings windowSettingsOf(const manifest::WindowDefinition& definition) {
  shell::WindowSettings window;
  window.label = definition.label;
  window.url = definition.url;
  window.title = definition.title;
  window.width = definition.width;
  window.height = definition.height;
  window.minWidth = definition.minWidth;
  window.minHeight = definition.minHeight;
  window.maxWidth = definition.maxWidth;
  window.maxHeight = definition.maxHeight;
  window.x = definition.x;
  window.y = definition.y;
  window.center = definition.center;
  window.resizable = definition.resizable;
  window.closable = definition.closable;
  window.fullscreen = definition.fullscreen;
  window.maximized = definition.maximized;
  window.focus = definition.focus;
  window.focusable = definition.focusable;
  window.visible = definition.visible;
  window.decorations = definition.decorations;
  window.alwaysOnTop = definition.alwaysOnTop;
  window.alwaysOnBottom = definition.alwaysOnBottom;
  window.skipTaskbar = definition.skipTaskbar;
  return window;
}

}  // namespace

shell::AppSettings appSettingsOf(manifest::AppManifest manifest) {
  shell::AppSettings settings;
  settings.productName = std::move(manifest.productName);
  settings.identifier = std::move(manifest.identifier);
  settings.version = std::move(manifest.version);
  for (const auto& definition : manifest.windows) {
    if (definition.create) settings.windows.push_back(windowSettingsOf(definition));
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
