#pragma once

#include <filesystem>
#include <mutex>
#include <set>

#include "shell/result.h"

namespace vornik::services::updater {

class PackageFolder;

// The private folders downloads are written to, each a new one that only this user can enter,
// under `root`. Every folder that still exists is known here, so the updater's exit step
// removes those no installer was given.
class PackageFolders {
 public:
  explicit PackageFolders(std::filesystem::path root);
  PackageFolders(const PackageFolders&) = delete;
  PackageFolders& operator=(const PackageFolders&) = delete;

  // A new folder (mode 0700): under the root, or in the system's temporary folder when the root
  // cannot be made.
  Result<PackageFolder> create();
  // Removes every folder that has not been handed to an installer.
  void removeAll();

 private:
  friend class PackageFolder;
  void forget(const std::filesystem::path& folder);

  std::filesystem::path root_;
  std::mutex mutex_;
  std::set<std::filesystem::path> live_;
};

// One download's folder, removed with what it holds when this goes, unless handed off.
class PackageFolder {
 public:
  PackageFolder(PackageFolder&& other) noexcept;
  PackageFolder& operator=(PackageFolder&& other) noexcept;
  ~PackageFolder();

  const std::filesystem::path& path() const { return path_; }
  // From now on whoever installs the package removes the folder.
  void handOff();

 private:
  friend class PackageFolders;
  PackageFolder(PackageFolders* owner, std::filesystem::path path);
  void remove();

  PackageFolders* owner_ = nullptr;
  std::filesystem::path path_;
};

// Where downloads go: $XDG_CACHE_HOME/<identifier>/updates, else ~/.cache/<identifier>/updates.
std::filesystem::path updatesFolder(std::string_view appIdentifier);

}  // namespace vornik::services::updater
