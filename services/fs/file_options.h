#pragma once

#include <optional>
#include <string>

#include "shell/command_fwd.h"
#include "shell/result.h"

namespace vornik::services::fs {

// How "write_file" treats the file. The defaults create or truncate.
struct WriteOptions {
  bool append = false;
  bool create = true;
  bool createNew = false;
  std::optional<unsigned> mode;  // permission bits of a newly created file
};

// How "open" opens a handle. The defaults open for reading only.
struct OpenOptions {
  bool read = true;
  bool write = false;
  bool append = false;
  bool truncate = false;
  bool create = false;
  bool createNew = false;
  std::optional<unsigned> mode;
};

// The `options` header of "write_file": missing, empty, "null" and "undefined" mean none;
// anything else must be a JSON record of known options.
Result<WriteOptions> parseWriteOptionsHeader(const std::optional<std::string>& header);
Result<WriteOptions> parseWriteOptions(const shell::Json& options);

// The `options` record of "open"; a missing or null record means the defaults.
Result<OpenOptions> parseOpenOptions(const shell::Json& options);

// A header or argument that names a handle: a whole number in decimal.
Result<std::uint32_t> parseHandleId(const std::string& text);

// The handle a request names: its `rid` header, else its `rid` argument (a whole number).
Result<std::uint32_t> handleOf(const shell::CommandRequest& request);

}  // namespace vornik::services::fs
