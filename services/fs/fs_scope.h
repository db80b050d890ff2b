#pragma once

#include <filesystem>
#include <mutex>
#include <set>

namespace vornik::services::fs {

// The paths the page may write: only those the user chose in a save dialog during this run.
class FsScope {
 public:
  void admit(const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    admitted_.insert(path);
  }
  bool allows(const std::filesystem::path& path) const {
    std::lock_guard lock(mutex_);
    return admitted_.count(path) > 0;
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::filesystem::path> admitted_;
};

}  // namespace vornik::services::fs
