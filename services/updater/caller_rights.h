#pragma once

// Reading a file of the user who started the update helper with that user's rights. The helper
// runs as root, but the package path comes from its caller: opened with root's rights, what
// went wrong would tell the caller about places only root may see.

#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "shell/result.h"
#include "shell/unique_fd.h"

namespace vornik::services::updater {

struct CallerIds {
  uid_t uid = 0;
  gid_t gid = 0;
};

// The user that pkexec names in PKEXEC_UID (`pkexecUid`, null when it is not set), with the
// primary group of the user database. None when root started the helper itself.
Result<std::optional<CallerIds>> callerFromPkexec(const char* pkexecUid);

// Opens `path` read-only (O_NONBLOCK, so that a FIFO cannot hold the open; O_NOFOLLOW;
// O_CLOEXEC) as `caller` when one is given: without supplementary groups, with the caller's
// effective group and user, root's taken back right after the open. Fails with the system's
// reason.
Result<shell::UniqueFd> openAsCaller(const std::filesystem::path& path,
                                     const std::optional<CallerIds>& caller);

}  // namespace vornik::services::updater
