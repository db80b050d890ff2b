#include "services/updater/package_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

namespace vornik::services::updater {

namespace {

namespace stdfs = std::filesystem;

// Makes `folder` and its missing parents, each new one for this user only.
bool makePrivateFolders(const stdfs::path& folder) {
  std::error_code error;
  if (stdfs::is_directory(folder, error)) return true;
  if (folder.has_parent_path() && folder.parent_path() != folder &&
      !makePrivateFolders(folder.parent_path())) {
    return false;
  }
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

Result<stdfs::path> makeTemporaryIn(const stdfs::path& base) {
  std::string pattern = (base / "update-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    return fail("cannot make a folder for the update: " + std::generic_category().message(errno));
  }
  return stdfs::path(pattern);
}

}  // namespace

PackageFolders::PackageFolders(stdfs::path root) : root_(std::move(root)) {}

Result<PackageFolder> PackageFolders::create() {
  auto made = makePrivateFolders(root_) ? makeTemporaryIn(root_) : fail("no updates folder");
  if (!made) {
    std::error_code error;
    auto temporary = stdfs::temp_directory_path(error);
    made = makeTemporaryIn(error ? stdfs::path("/tmp") : temporary);
  }
  if (!made) return made.failure();
  std::lock_guard lock(mutex_);
  live_.insert(*made);
  return PackageFolder(this, *made);
}

void PackageFolders::removeAll() {
  std::lock_guard lock(mutex_);
  for (const auto& folder : live_) {
    std::error_code ignored;
    stdfs::remove_all(folder, ignored);
  }
  live_.clear();
}

void PackageFolders::forget(const stdfs::path& folder) {
  std::lock_guard lock(mutex_);
  live_.erase(folder);
}

PackageFolder::PackageFolder(PackageFolders* owner, stdfs::path path)
    : owner_(owner), path_(std::move(path)) {}

PackageFolder::PackageFolder(PackageFolder&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), path_(std::move(other.path_)) {}

PackageFolder& PackageFolder::operator=(PackageFolder&& other) noexcept {
  if (this != &other) {
    remove();
    owner_ = std::exchange(other.owner_, nullptr);
    path_ = std::move(other.path_);
  }
  return *this;
}

PackageFolder::~PackageFolder() { remove(); }

void PackageFolder::handOff() {
  if (owner_) owner_->forget(path_);
  owner_ = nullptr;
}

void PackageFolder::remove() {
  if (!owner_) return;
  owner_->forget(path_);
  owner_ = nullptr;
  std::error_code ignored;
  stdfs::remove_all(path_, ignored);
}

stdfs::path updatesFolder(std::string_view appIdentifier) {
  stdfs::path cache;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') {
    cache = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    cache = stdfs::path(home) / ".cache";
  } else {
    std::error_code error;
    cache = stdfs::temp_directory_path(error);
  }
  return cache / appIdentifier / "updates";
}

}  // namespace vornik::services::updater
