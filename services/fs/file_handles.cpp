#include "services/fs/file_handles.h"

#include <vector>

namespace vornik::services::fs {

std::optional<std::uint32_t> FileHandles::add(std::string window, std::unique_ptr<OpenFile> file) {
  std::lock_guard lock(mutex_);
  if (files_.size() >= kLimit) return std::nullopt;
  // Numbers are never reused within a run, so a stale number cannot reach a newer file.
  const auto id = next_++;
  files_.emplace(id, Entry{std::move(window), std::shared_ptr<OpenFile>(std::move(file))});
  return id;
}

std::shared_ptr<OpenFile> FileHandles::find(std::uint32_t id) const {
  std::lock_guard lock(mutex_);
  const auto found = files_.find(id);
  return found == files_.end() ? nullptr : found->second.file;
}

std::shared_ptr<OpenFile> FileHandles::take(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  const auto found = files_.find(id);
  if (found == files_.end()) return nullptr;
  auto file = std::move(found->second.file);
  files_.erase(found);
  return file;
}

void FileHandles::releaseWindow(std::string_view window) {
  // The files are dropped outside the lock: dropping one removes its temporary file.
  std::vector<std::shared_ptr<OpenFile>> released;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(files_, [&](auto& entry) {
      if (entry.second.window != window) return false;
      released.push_back(std::move(entry.second.file));
      return true;
    });
  }
}

void FileHandles::closeAll() {
  std::map<std::uint32_t, Entry> released;
  std::lock_guard lock(mutex_);
  released.swap(files_);
}

}  // namespace vornik::services::fs
