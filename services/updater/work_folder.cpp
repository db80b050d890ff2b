#include "services/updater/work_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace vornik::services::updater {

namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kFolderPrefix = "update-";

std::string systemError() { return std::generic_category().message(errno); }

// The root must be a real folder of this (root) user that nobody else can write: then no other
// program can reach what is made in it.
Result<void> checkPrivateRoot(const stdfs::path& root) {
  if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail("cannot make the update folder " + root.string() + ": " + systemError());
  }
  struct stat status {};
  if (::lstat(root.c_str(), &status) != 0) {
    return fail("cannot use the update folder " + root.string() + ": " + systemError());
  }
  if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
      (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return fail("the update folder " + root.string() + " is not private");
  }
  return {};
}

// Waits for the root's lock; it is held only while folders are swept and one is made.
Result<shell::UniqueFd> lockRoot(const stdfs::path& root) {
  const auto file = root / "lock";
  shell::UniqueFd lock(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0) return fail("cannot lock the update folder: " + systemError());
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return fail("cannot lock the update folder: " + systemError());
  }
  return lock;
}

// Removes `folder` unless a live run holds its lock. Anything else of that name is removed too.
void removeIfStale(const stdfs::path& folder) {
  const shell::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() >= 0 && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;  // alive
  std::error_code ignored;
  stdfs::remove_all(folder, ignored);
}

void sweep(const stdfs::path& root) {
  std::vector<stdfs::path> found;  // all names first: the folder is not changed while read
  std::error_code error;
  for (const auto& entry : stdfs::directory_iterator(root, error)) {
    if (entry.path().filename().string().starts_with(kFolderPrefix)) found.push_back(entry.path());
  }
  for (const auto& folder : found) removeIfStale(folder);
}

}  // namespace

Result<WorkFolder> WorkFolder::make(const stdfs::path& root) {
  VORNIK_TRY_VOID(checkPrivateRoot(root));
  VORNIK_TRY(const auto rootLock, lockRoot(root));
  sweep(root);
  std::string pattern = (root / (std::string(kFolderPrefix) + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) {
    return fail("cannot make a folder for the update: " + systemError());
  }
  shell::UniqueFd lock(::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (lock.get() < 0 || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    const auto why = systemError();
    std::error_code ignored;
    stdfs::remove(pattern, ignored);
    return fail("cannot lock the folder for the update: " + why);
  }
  return WorkFolder(stdfs::path(pattern), std::move(lock));
}

WorkFolder::~WorkFolder() {
  if (path_.empty()) return;  // moved from
  std::error_code ignored;
  stdfs::remove_all(path_, ignored);
}

}  // namespace vornik::services::updater
