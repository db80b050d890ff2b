#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/version.h"
#include "shell/result.h"

namespace vornik::services::updater {

// Where one platform's update lies and the minisign signature of its bytes (Base64 text).
struct PlatformEntry {
  std::string url;
  std::string signature;
};

// A release record as the update server sent it.
struct Release {
  std::string versionText;
  manifest::SemanticVersion version;
  std::optional<std::string> notes;
  std::optional<std::string> pubDate;  // RFC 3339, as sent
  // Either the `platforms` object, or the single entry of a server that answers per platform.
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  std::optional<PlatformEntry> single;
  nlohmann::ordered_json rawJson;  // keys in the order the server sent them
};

// Reads the answer body of the update endpoint, no deeper than the bound of all outside JSON.
// Failures are the texts the check reports.
Result<Release> parseRelease(std::string_view body);

// The entry for this platform: the first of `keys` present in `platforms`, or the single entry.
Result<PlatformEntry> entryFor(const Release& release, const std::vector<std::string>& keys);

// Checks an RFC 3339 date-time ("2026-05-01T09:05:07.5+05:30"); the failure gives the reason.
Result<void> checkRfc3339(std::string_view text);

}  // namespace vornik::services::updater
