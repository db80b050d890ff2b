#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "services/updater/platform.h"
#include "services/updater/release.h"
#include "services/updater/update_limits.h"
#include "shell/result.h"

namespace vornik::services::updater {

struct CheckRequest {
  std::vector<std::string> endpoints;  // templates with placeholders
  Platform platform;
  std::string currentVersion;
  std::map<std::string, std::string> headers;
  long timeoutMs = 0;  // 0: none
  std::string caFile;  // empty: the system's trust store
};

// A newer release and the entry of this platform in it.
struct FoundRelease {
  Release release;
  PlatformEntry entry;
};

// Asks the endpoints in order until one answers a release record or 204. An answer over
// kMaxReleaseAnswerBytes is refused before it is parsed (at its headers when its
// Content-Length says so). Answers nothing for
// 204, and for a release that is not newer than the running version once its platform entry
// was found; failures are the texts the page shows after "Could not check for updates: ".
Result<std::optional<FoundRelease>> findNewerRelease(const CheckRequest& request);

// The update record the page gets for `release`: rid (0 until the caller sets it),
// currentVersion, version, date, body and rawJson (the server's record, taken over whole), then
// `installError` when the last installation of this version failed.
nlohmann::ordered_json updateRecord(std::string_view currentVersion, const Release& release,
                                    nlohmann::ordered_json rawJson,
                                    const std::optional<std::string>& installError);

}  // namespace vornik::services::updater
