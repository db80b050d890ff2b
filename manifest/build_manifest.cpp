// The application manifest, built once per process on the manifest
// thread. Every value is constructed here or comes from tables and settings compiled in when
// the program was built; nothing is read from a file, the environment or the command line.
#include "manifest/acl_tables.h"
#include "manifest/app_manifest.h"
#include "manifest/base64.h"
#include "manifest/fatal.h"
#include "manifest/grant_check.h"
#include "manifest/identity.h"
#include "manifest/update_config.h"
#include "manifest/window_icon.h"

namespace vornik::manifest {

namespace {

Json scopeValuesJson(const std::vector<acl::ScopeValue>& values) {
  Json out = Json::array();
  for (const auto& value : values) out.push_back(Json{{value.key, value.value}});
  return out;
}

}  // namespace

Json Permissions::globalScopeFor(const std::string& service) const {
  const auto found = grants.globalScope.find(service);
  if (found == grants.globalScope.end()) return nullptr;
  return Json{{"allow", scopeValuesJson(found->second.allow)},
              {"deny", scopeValuesJson(found->second.deny)}};
}

AppManifest buildManifest(shell::EmbeddedFiles files) {
  AppManifest manifest;

  // 1. Identity.
  manifest.productName = std::string(kProductName);
  manifest.version = kAppVersion;
  manifest.identifier = kIdentifier;

  // 2. The one window; every field not set here keeps the shell's default.
  WindowDefinition window;
  window.label = "main";
  window.create = true;
  window.url = "index.html";
  window.title = std::string(kProductName);
  window.width = 1280;
  window.height = 800;
  window.minWidth = 1024;
  window.minHeight = 700;
  window.center = true;
  manifest.windows.push_back(std::move(window));

  // 3. The development address, parsed though never contacted.
  manifest.devAddress = orFatal(parseUrl("http://localhost:1420/"),
                                "failed to parse the development address as a URL");
  manifest.devUrl = manifest.devAddress.serialize();

  // 4. The front-end folder the build took the files from.
  manifest.frontendDist = "../dist";
  manifest.frontendFolder = std::filesystem::path(manifest.frontendDist);

  // 5. Bundle icons; the rest of the bundle settings are the shell's defaults.
  manifest.bundleIcons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                          "icons/icon.icns", "icons/icon.ico"};

  // 6. Host-service settings: exactly "sql" and "updater".
  Json sql = Json::object();
  sql["preload"] = Json::array({"sqlite:typingtest.db"});
  manifest.services.sections["sql"] = std::move(sql);
  Json updater = Json::object();
  updater["endpoints"] = Json::array({std::string(build_settings::kUpdateEndpoint)});
  updater["pubkey"] = base64Encode(build_settings::kUpdatePublicKeyFile);
  updater["windows"] = Json{{"installMode", "passive"}};
  manifest.services.sections["updater"] = std::move(updater);

  // 7. The embedded front end, owned by the manifest from now on.
  manifest.embeddedFiles = std::move(files);

  // 8. The default window icon; a failure is a warning, not fatal. It is sized for the
  // display when the window is created (GTK is not running on this thread).
  manifest.defaultWindowIcon = loadDefaultWindowIcon(applicationIconResource());

  // 9. The package record.
  manifest.package.name = kProductName;
  manifest.package.version = orFatal(parseSemanticVersion(kAppVersion),
                                     "failed to parse the version as a semantic version");
  manifest.package.description = "Vornik Demo: try the typing test";
  manifest.package.buildPackageName = "vornik-demo";
  manifest.package.authors = "Vornik Demo maintainers";

  // 10. The permission half: the generated manifests and grants, and the check made from
  // them (every window pattern compiled as a glob).
  manifest.permissions.tables = &acl::generatedAcl();
  manifest.permissions.grants = acl::grantsFrom(*manifest.permissions.tables);
  manifest.commandCheck = orFatal(GrantCheck::create(manifest.permissions.grants),
                                  "failed to compile a window pattern as a glob pattern");
  return manifest;
}

AppManifest manifestThreadBody(shell::EmbeddedFiles files) {
  return buildManifest(std::move(files));
}

}  // namespace vornik::manifest
