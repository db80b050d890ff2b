/*
 * Estimates how many more descriptors the process may open: the soft RLIMIT_NOFILE limit minus the
 * entries listed in /proc/self/fd.
 */
#include <dirent.h>
#include <sys/resource.h>

#include "services/sql/descriptors.h"

namespace vornik::services::sql {

std::optional<std::size_t> descriptorsLeft() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return {};
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return {};
  std::size_t open = 0;
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] != '.') ++open;
  }
  closedir(folder);
  --open;  // the listing's own descriptor
  // The result is clamped at zero, so a process already at or over its soft limit gets 0 rather
  // than a wrapped-around count.
  return limit.rlim_cur > open ? static_cast<std::size_t>(limit.rlim_cur - open) : 0;
}

}  // namespace vornik::services::sql
