#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace vornik::services::fs {

// A path the page may write, pinned to the real folder it lives in.
struct ScopedPath {
  std::string requested;         // the path as the page gave it, for messages
  std::filesystem::path folder;  // absolute, with every symbolic link resolved
  std::filesystem::path name;    // the last component, never "." or ".."
  std::filesystem::path whole() const { return folder / name; }
};

// The absolute, normalised form of a path, or nothing when the path cannot name a file of
// its own: empty, holding a NUL byte or a ".." step, or ending in a folder separator.
std::optional<std::filesystem::path> lexicalForm(std::string_view path);

// The paths the page may write: only those the user chose in a save dialog during this run.
// A path is compared by its real folder plus its name, so another spelling of the same file
// is allowed, while "..", links swapped in later and look-alike names cannot reach any other.
class FsScope {
 public:
  // Adds a path the user chose.
  void admit(std::string_view path);

  // The path pinned to its real folder when it is admitted; else "forbidden path: " + path.
  Result<ScopedPath> check(std::string_view path) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::filesystem::path> admitted_;  // real folder + name
  std::set<std::filesystem::path> chosen_;    // lexical forms, for folders that since vanished
};

}  // namespace vornik::services::fs
