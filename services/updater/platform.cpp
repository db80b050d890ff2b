/*
 * Describes the running program to the update server. The target is always "linux", the
 * architecture is fixed at build time, and the bundle type comes from a marker file. From that it
 * builds the ordered release keys and fills the endpoint URL's placeholders. usesHttps checks a
 * URL's scheme.
 */
#include "services/updater/platform.h"

#include "services/updater/plain_file.h"

namespace vornik::services::updater {

namespace {

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the text just inserted, so a value that contains the placeholder
  // itself is not replaced again in an endless loop.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Chosen at build time from compiler macros. A processor not listed here reports "unknown".
constexpr std::string_view kArch =
#if defined(__x86_64__) || defined(_M_X64)
    "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
    "i686";
#elif defined(__arm__)
    "armv7";
#else
    "unknown";
#endif

// The mark is one word.
constexpr std::size_t kMaxMarkerBytes = 64;

}  // namespace

std::filesystem::path bundleMarkerFor(const std::filesystem::path& executable) {
  return executable.parent_path().parent_path() / "lib" / "vornik-demo" / "bundle-type";
}

Platform currentPlatform(const std::filesystem::path& marker) {
  Platform platform{"linux", std::string(kArch), "unknown"};
  // Read on the main thread before the window exists: only a plain file, never a FIFO that
  // would hold the start-up.
  const auto kind = readPlainFile(marker, kMaxMarkerBytes);
  // Only the first line is compared: "deb\n" counts, while "rpm" or a failed read keeps "unknown".
  if (kind && kind->substr(0, kind->find('\n')) == "deb") platform.bundleType = "deb";
  return platform;
}

std::vector<std::string> platformKeys(const Platform& platform) {
  const std::string base = platform.target + "-" + platform.arch;
  // An empty or "unknown" bundle type gives only target-arch, e.g. "linux-x86_64".
  if (platform.bundleType.empty() || platform.bundleType == "unknown") return {base};
  return {base + "-" + platform.bundleType, base};
}

std::string fillEndpoint(std::string_view endpointTemplate, const Platform& platform,
                         std::string_view currentVersion) {
  const std::pair<std::string_view, std::string_view> values[] = {
      {"current_version", currentVersion},
      {"target", platform.target},
      {"arch", platform.arch},
      {"bundle_type", platform.bundleType},
  };
  std::string url(endpointTemplate);
  for (const auto& [name, value] : values) {
    // Only the upper-case encoding matches. "%7b%7btarget%7d%7d" is left as it stands.
    replaceAll(url, "%7B%7B" + std::string(name) + "%7D%7D", value);
  }
  for (const auto& [name, value] : values) replaceAll(url, "{{" + std::string(name) + "}}", value);
  return url;
}

bool usesHttps(std::string_view url) {
  const auto colon = url.find("://");
  if (colon != 5) return false;
  for (std::size_t i = 0; i < 5; ++i) {
    // OR with 0x20 turns an ASCII upper-case letter into lower case: 'H' | 0x20 is 'h'.
    if ((url[i] | 0x20) != "https"[i]) return false;
  }
  return true;
}

}  // namespace vornik::services::updater
