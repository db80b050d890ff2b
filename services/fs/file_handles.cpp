#include "services/fs/file_handles.h"

namespace vornik::services::fs {

std::optional<std::uint32_t> FileHandles::add(std::unique_ptr<OpenFile> file) {
  std::lock_guard lock(mutex_);
  if (files_.size() >= kLimit) return std::nullopt;
  // Numbers are never reused within a run, so a stale number cannot reach a newer file.
  const auto id = next_++;
  files_.emplace(id, std::shared_ptr<OpenFile>(std::move(file)));
  return id;
}

std::shared_ptr<OpenFile> FileHandles::find(std::uint32_t id) const {
  std::lock_guard lock(mutex_);
  const auto found = files_.find(id);
  return found == files_.end() ? nullptr : found->second;
}

void FileHandles::closeAll() {
  std::lock_guard lock(mutex_);
  files_.clear();
}

}  // namespace vornik::services::fs
