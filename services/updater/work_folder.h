#pragma once

// The update helper's folders under a root only root may write (/var/cache/vornik-demo). Each
// run works in a new folder of its own and holds a lock on it while it lives; a run that was
// killed (SIGKILL, a crash, a power cut) leaves its folder unlocked, and the next run removes
// it. The root's lock file keeps the sweep and the making of a new folder apart, so a sweep
// never meets a folder that is made but not yet locked.

#include <filesystem>
#include <utility>

#include "shell/result.h"
#include "shell/unique_fd.h"

namespace vornik::services::updater {

class WorkFolder {
 public:
  // Makes `root` when missing (it must be a real folder of this user that nobody else may
  // write), removes the folders earlier runs left there, and makes and locks a new one.
  static Result<WorkFolder> make(const std::filesystem::path& root);

  WorkFolder(WorkFolder&& other) noexcept
      : path_(std::exchange(other.path_, {})), lock_(std::move(other.lock_)) {}
  WorkFolder& operator=(WorkFolder&&) = delete;
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  // Removes the folder with everything in it, then lets go of its lock.
  ~WorkFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  WorkFolder(std::filesystem::path path, shell::UniqueFd lock)
      : path_(std::move(path)), lock_(std::move(lock)) {}
  std::filesystem::path path_;
  shell::UniqueFd lock_;  // the folder itself, locked (flock) while this run lives
};

}  // namespace vornik::services::updater
