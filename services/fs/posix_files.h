#pragma once

// The POSIX pieces of file access: descriptors, folders reached without following links, and
// the temporary file beside a target that replaces it in one step.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "shell/result.h"
#include "shell/unique_fd.h"

namespace vornik::services::fs {

using shell::UniqueFd;
using shell::writeAll;

// The system's text for an error number ("No space left on device").
std::string reason(int error);

// The permission bits a page may ask for: never setuid, setgid or sticky.
constexpr mode_t kPermissionBits = 0777;

// Opens an absolute folder one component at a time, refusing every symbolic link; a failure
// is the open failure of `shown`.
Result<UniqueFd> openFolder(const std::filesystem::path& folder, const std::string& shown);

// Whether `name` has the form of our temporary files: ".vornik-save-" + 16 hex digits + ".part".
bool isTemporaryName(std::string_view name);

// Removes the temporary files that ended runs left in the folder (killed during a save). A
// temporary file in use is locked by its writer, so only abandoned ones go.
void removeAbandonedTemporaries(int folder);

// New content written beside the file it will replace: an unnamed file where the file system
// allows, else a temporary file of our own name. It holds a lock for as long as it lives, and
// is removed unless committed.
class StagedFile {
 public:
  // Creates the temporary file in `folder` with `mode` (under the umask) after removing the
  // temporaries that ended runs left there; a failure is the open failure of `shown`.
  // `named` asks for a temporary file of our own name even where an unnamed one could be made.
  static Result<StagedFile> create(UniqueFd folder, mode_t mode, const std::string& shown,
                                   bool named = false);

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  ~StagedFile();

  int fd() const { return file_.get(); }
  int folder() const { return folder_.get(); }

  // Flushes the content to disk and puts it in place of `name` in one step; with
  // `mustBeNew` it fails (EEXIST) when `name` exists. 0 or the error number; at most once.
  int commit(const std::string& name, bool mustBeNew);

 private:
  StagedFile(UniqueFd folder, UniqueFd file, std::string name)
      : folder_(std::move(folder)), file_(std::move(file)), name_(std::move(name)) {}

  int finishCommit();

  UniqueFd folder_;
  UniqueFd file_;
  std::string name_;  // the temporary name; empty while unnamed, once committed or moved from
  bool committed_ = false;
};

}  // namespace vornik::services::fs
