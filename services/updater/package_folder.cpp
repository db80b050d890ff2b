#include "services/updater/package_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace vornik::services::updater {

namespace {

namespace stdfs = std::filesystem;
using shell::UniqueFd;

constexpr std::string_view kFolderPrefix = "update-";
// A folder, never a link to one; opening never waits.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
// Another program's start may take a new folder in the moment between its making and its
// locking; the download then takes another.
constexpr int kCreateAttempts = 3;

std::string systemError() { return std::generic_category().message(errno); }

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
  std::string pattern = (base / (std::string(kFolderPrefix) + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) {
    return fail("cannot make a folder for the update: " + systemError());
  }
  return stdfs::path(pattern);
}

// The lock of the folder just made at `folder`. Fails when another program's sweep
// (removeAbandonedFolders) took the folder first: that program removes it.
Result<UniqueFd> lockNewFolder(const stdfs::path& folder) {
  UniqueFd fd(::open(folder.c_str(), kFolderFlags));
  if (!fd) return fail("cannot make a folder for the update: " + systemError());
  struct stat opened {};
  struct stat named {};
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(fd.get(), &opened) != 0 ||
      ::lstat(folder.c_str(), &named) != 0 || opened.st_dev != named.st_dev ||
      opened.st_ino != named.st_ino) {
    return fail("cannot make a folder for the update: another start of the program removed it");
  }
  return fd;
}

Result<std::pair<stdfs::path, UniqueFd>> makeLockedIn(const stdfs::path& root) {
  auto made = makePrivateFolders(root) ? makeTemporaryIn(root) : fail("no updates folder");
  if (!made) {
    std::error_code error;
    auto temporary = stdfs::temp_directory_path(error);
    made = makeTemporaryIn(error ? stdfs::path("/tmp") : temporary);
  }
  if (!made) return made.failure();
  VORNIK_TRY(auto lock, lockNewFolder(*made));
  return std::pair{std::move(*made), std::move(lock)};
}

// The names in the open folder `fd` (without "." and "..").
std::vector<std::string> namesIn(int fd) {
  std::vector<std::string> names;
  const int copy = ::dup(fd);
  if (copy < 0) return names;
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(copy), ::closedir);
  if (!folder) {
    ::close(copy);
    return names;
  }
  while (const dirent* entry = ::readdir(folder.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return names;
}

}  // namespace

PackageFolders::PackageFolders(stdfs::path root) : root_(std::move(root)) {}

Result<PackageFolder> PackageFolders::create() {
  auto made = makeLockedIn(root_);
  for (int attempt = 1; !made && attempt < kCreateAttempts; ++attempt) made = makeLockedIn(root_);
  if (!made) return made.failure();
  auto& [path, lock] = *made;
  std::lock_guard guard(mutex_);
  live_.insert(path);
  return PackageFolder(this, std::move(path), std::move(lock));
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

PackageFolder::PackageFolder(PackageFolders* owner, stdfs::path path, UniqueFd lock)
    : owner_(owner), path_(std::move(path)), lock_(std::move(lock)) {}

PackageFolder::PackageFolder(PackageFolder&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)),
      path_(std::move(other.path_)),
      lock_(std::move(other.lock_)) {}

PackageFolder& PackageFolder::operator=(PackageFolder&& other) noexcept {
  if (this != &other) {
    remove();
    owner_ = std::exchange(other.owner_, nullptr);
    path_ = std::move(other.path_);
    lock_ = std::move(other.lock_);
  }
  return *this;
}

PackageFolder::~PackageFolder() { remove(); }

void PackageFolder::handOff() {
  if (owner_) owner_->forget(path_);
  owner_ = nullptr;
}

void PackageFolder::remove() {
  if (owner_) {
    owner_->forget(path_);
    owner_ = nullptr;
    std::error_code ignored;
    stdfs::remove_all(path_, ignored);
  }
  // Only once the folder is gone: until then no sweep may take it.
  lock_.reset();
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

void removeAbandonedFolders(const stdfs::path& root) {
  const UniqueFd updates(::open(root.c_str(), kFolderFlags));
  if (!updates) return;
  for (const auto& name : namesIn(updates.get())) {
    if (!name.starts_with(kFolderPrefix)) continue;
    // Not a real folder (a link fails to open), or one a running program holds: left alone.
    const UniqueFd folder(::openat(updates.get(), name.c_str(), kFolderFlags));
    if (!folder || ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) continue;
    // A download leaves only files in its folder; a folder holding more is not one of ours.
    for (const auto& inside : namesIn(folder.get())) ::unlinkat(folder.get(), inside.c_str(), 0);
    ::unlinkat(updates.get(), name.c_str(), AT_REMOVEDIR);
  }
}

}  // namespace vornik::services::updater
