#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "services/fs/file_access.h"

namespace vornik::services::fs {

// The files the page holds open, by the number it was given for each.
class FileHandles {
 public:
  static constexpr std::size_t kLimit = 64;

  // A new handle's number, or nothing when the page already holds `kLimit` files.
  std::optional<std::uint32_t> add(std::unique_ptr<OpenFile> file);
  // The open file, shared so that a write can go on while the table changes.
  std::shared_ptr<OpenFile> find(std::uint32_t id) const;
  void closeAll();

 private:
  mutable std::mutex mutex_;
  std::map<std::uint32_t, std::shared_ptr<OpenFile>> files_;
  std::uint32_t next_ = 1;
};

}  // namespace vornik::services::fs
