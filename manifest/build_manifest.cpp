// Minimal manifest so the host starts; the full configuration and grants replace this.
#include "manifest/app_manifest.h"

namespace vornik::manifest {

AppManifest buildManifest(shell::EmbeddedFiles files) {
  AppManifest manifest;
  manifest.productName = "Vornik Demo";
  manifest.version = "0.2.0";
  manifest.identifier = "com.vornik.demo";
  WindowDefinition window;
  window.title = "Vornik Demo";
  window.width = 1280;
  window.height = 800;
  window.minWidth = 1024;
  window.minHeight = 700;
  window.center = true;
  manifest.windows.push_back(window);
  manifest.services.sections["sql"] = {{"preload", {"sqlite:typingtest.db"}}};
  manifest.embeddedFiles = std::move(files);
  return manifest;
}

AppManifest manifestThreadBody(shell::EmbeddedFiles files) {
  return buildManifest(std::move(files));
}

}  // namespace vornik::manifest
