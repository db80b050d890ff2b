#include "services/updater/install_failure.h"

#include "services/updater/plain_file.h"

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
  // The runner writes a plain file of a few hundred bytes; a link, a FIFO, a folder or a larger
  // file in its place is none of its records.
  const auto read = readPlainFile(file, kMaxFileBytes);
  if (!read) return std::nullopt;
  const std::string& text = *read;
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
