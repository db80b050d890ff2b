#include "services/updater/install_failure.h"

#include <fstream>

namespace vornik::services::updater {

namespace {

// More than a version and a line of the installer's error output ever need.
constexpr std::size_t kMaxFileBytes = 8192;

}  // namespace

std::filesystem::path installFailureFile(const std::filesystem::path& configDir) {
  return configDir / "update-failure";
}

std::string installFailureHead(std::string_view version) { return std::string(version) + "\n"; }

std::optional<InstallFailure> readInstallFailure(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(kMaxFileBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  const auto first = text.find('\n');
  if (first == std::string::npos || first == 0) return std::nullopt;
  const auto second = text.find('\n', first + 1);
  if (second == std::string::npos || second == first + 1) return std::nullopt;
  return InstallFailure{text.substr(0, first), text.substr(first + 1, second - first - 1)};
}

void clearInstallFailure(const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

}  // namespace vornik::services::updater
