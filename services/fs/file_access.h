#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "services/fs/file_options.h"
#include "services/fs/fs_scope.h"
#include "shell/result.h"

namespace vornik::services::fs {

// The page's failure texts, with the system's own reason at the end.
Failure openFailure(const std::string& path, const std::string& reason);
Failure writeFailure(const std::string& path, const std::string& reason);

// Writes `bytes` as the file's whole content (or appends them). A failure never leaves a
// half-written file where a complete one stood: the content goes to a temporary file beside
// the target, which then replaces it in one step. Links are never followed on the way: the
// folder is reached component by component, and a link at the name itself is replaced.
Result<void> writeWholeFile(const ScopedPath& path, std::span<const std::uint8_t> bytes,
                            const WriteOptions& options);

// A file opened for the page, written through its handle. A handle that writes collects its
// bytes in a temporary file beside the target, which replaces the target only when the handle
// is closed: until then, and for good when a write fails or the handle is dropped without
// closing, the target keeps its content.
class OpenFile {
 public:
  virtual ~OpenFile() = default;
  // Writes all of `bytes` at the file's position; answers how many were written. After a
  // failed write, every later write and the close answer that failure.
  virtual Result<std::size_t> write(std::span<const std::uint8_t> bytes) = 0;
  // Ends the handle; a handle that writes puts its content in place of the target now.
  virtual Result<void> close() = 0;
  virtual const std::string& path() const = 0;
};

Result<std::unique_ptr<OpenFile>> openFile(const ScopedPath& path, const OpenOptions& options);

}  // namespace vornik::services::fs
