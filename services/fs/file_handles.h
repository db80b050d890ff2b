#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "services/fs/file_access.h"

namespace vornik::services::fs {

// The files pages hold open, by the number each was given, and the window whose page opened
// it. Shared by the file service (open, write) and the resource service (close).
class FileHandles {
 public:
  static constexpr std::size_t kLimit = 64;

  // A new handle's number, or nothing when pages already hold `kLimit` files.
  std::optional<std::uint32_t> add(std::string window, std::unique_ptr<OpenFile> file);
  // The open file, shared so that a write can go on while the table changes.
  std::shared_ptr<OpenFile> find(std::uint32_t id) const;
  // Takes the file out of the table, for closing; null when there is none of that number.
  std::shared_ptr<OpenFile> take(std::uint32_t id);
  // Drops every file the window's page held, unclosed: their targets stay as they were.
  void releaseWindow(std::string_view window);
  void closeAll();

 private:
  struct Entry {
    std::string window;
    std::shared_ptr<OpenFile> file;
  };
  mutable std::mutex mutex_;
  std::map<std::uint32_t, Entry> files_;
  std::uint32_t next_ = 1;
};

}  // namespace vornik::services::fs
