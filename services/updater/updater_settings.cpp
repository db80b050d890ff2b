/*
 * Turns the updater's manifest section into UpdaterSettings, checking each field's type and
 * failing with a message that names it. A null section or missing keys keep the defaults, such as
 * no endpoints and Passive mode. In test builds applyTestOverrides then replaces the endpoints,
 * the CA file and the installer from non-empty environment variables.
 */
#include "services/updater/updater_settings.h"

#include <cstdlib>

#include "shell/command.h"

namespace vornik::services::updater {

namespace {

// A missing or null key gives an empty list; anything but an array of strings fails, and the first
// non-string item ends the read.
Result<std::vector<std::string>> textList(const shell::Json& section, const char* key) {
  std::vector<std::string> texts;
  const auto found = section.find(key);
  if (found == section.end() || found->is_null()) return texts;
  if (!found->is_array())
    return fail(std::string("invalid updater settings: ") + key + " must be a list of texts");
  for (const auto& item : *found) {
    if (!item.is_string())
      return fail(std::string("invalid updater settings: ") + key + " must be a list of texts");
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

}  // namespace

Result<UpdaterSettings> readSettings(const shell::Json& section) {
  UpdaterSettings settings;
  if (section.is_null()) return settings;
  if (!section.is_object()) return fail("invalid updater settings: expected an object");
  VORNIK_TRY(settings.endpoints, textList(section, "endpoints"));
  // A present pubkey must be a string; an explicit null fails here, unlike endpoints and windows.
  if (const auto pubkey = section.find("pubkey"); pubkey != section.end()) {
    if (!pubkey->is_string()) return fail("invalid updater settings: pubkey must be a text");
    settings.pubkey = pubkey->get<std::string>();
  }
  if (const auto windows = section.find("windows");
      windows != section.end() && !windows->is_null()) {
    if (!windows->is_object()) return fail("invalid updater settings: windows must be an object");
    if (const auto mode = windows->find("installMode"); mode != windows->end()) {
      // A non-string installMode becomes "" and so fails as unknown; a missing one keeps Passive.
      const std::string name = mode->is_string() ? mode->get<std::string>() : "";
      if (name == "passive") {
        settings.installMode = InstallMode::Passive;
      } else if (name == "basicUi") {
        settings.installMode = InstallMode::BasicUi;
      } else if (name == "quiet") {
        settings.installMode = InstallMode::Quiet;
      } else {
        return fail("invalid updater settings: unknown install mode");
      }
    }
    VORNIK_TRY(settings.installerArgs, textList(*windows, "installerArgs"));
  }
  return settings;
}

void applyTestOverrides([[maybe_unused]] UpdaterSettings& settings) {
#ifdef VORNIK_AUTOMATION
  // An empty variable counts as unset, and a set endpoint replaces the whole list with one entry.
  if (const char* endpoint = std::getenv("VORNIK_UPDATE_ENDPOINT"); endpoint && *endpoint) {
    settings.endpoints = {endpoint};
  }
  if (const char* ca = std::getenv("VORNIK_UPDATE_CA_FILE"); ca && *ca) settings.caFile = ca;
  if (const char* installer = std::getenv("VORNIK_UPDATE_INSTALLER"); installer && *installer) {
    settings.installer = installer;
  }
#endif
}

}  // namespace vornik::services::updater
