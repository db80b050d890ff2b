#pragma once

#include <filesystem>
#include <mutex>
#include <set>

#include "shell/result.h"
#include "shell/unique_fd.h"

namespace vornik::services::updater {

class PackageFolder;

// The private folders downloads are written to, each a new one that only this user can enter,
// under `root`. Every folder that still exists is known here, so the updater's exit step
// removes those no installer was given.
//
// Each folder is locked (flock) for as long as it is in use: by the program that downloads
// into it, then by the installer's runner it is handed to. A folder nobody holds was left by
// a program that was killed or crashed, and the next start removes it
// (removeAbandonedFolders).
class PackageFolders {
 public:
  explicit PackageFolders(std::filesystem::path root);
  PackageFolders(const PackageFolders&) = delete;
  PackageFolders& operator=(const PackageFolders&) = delete;

  // A new locked folder (mode 0700): under the root, or in the system's temporary folder when
  // the root cannot be made.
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
  // The descriptor that holds the folder's lock. Whoever the folder is handed off to keeps a
  // copy of it open until it has removed the folder (closing this one then keeps the lock).
  int lockDescriptor() const { return lock_.get(); }
  // From now on whoever installs the package removes the folder.
  void handOff();

 private:
  friend class PackageFolders;
  PackageFolder(PackageFolders* owner, std::filesystem::path path, shell::UniqueFd lock);
  void remove();

  PackageFolders* owner_ = nullptr;
  std::filesystem::path path_;
  shell::UniqueFd lock_;
};

// Where downloads go: $XDG_CACHE_HOME/<identifier>/updates, else ~/.cache/<identifier>/updates.
std::filesystem::path updatesFolder(std::string_view appIdentifier);

// Removes the download folders ("update-…") under `root` whose lock no process holds: those a
// killed or crashed program left, each up to the download bound in size. A folder another
// running program downloads into, or that an installer's runner still holds, stays; so does
// anything that is not a real folder (a link named like one is not followed). Takes as long
// as removing the files does, so it belongs on a worker.
void removeAbandonedFolders(const std::filesystem::path& root);

}  // namespace vornik::services::updater
