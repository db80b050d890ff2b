#include "services/fs/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>
#include <system_error>

#include "services/fs/file_access.h"

namespace vornik::services::fs {

namespace {

constexpr std::string_view kTemporaryPrefix = ".vornik-save-";
constexpr std::string_view kTemporarySuffix = ".part";
constexpr std::size_t kTemporaryDigits = 16;

std::string temporaryName() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device random;
  std::string name(kTemporaryPrefix);
  for (std::size_t i = 0; i < kTemporaryDigits; ++i) name.push_back(kHex[random() & 15]);
  return name + std::string(kTemporarySuffix);
}

int lockExclusive(int fd, int how) {
  while (::flock(fd, LOCK_EX | how) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes one temporary file if nobody holds its lock and the name still leads to it.
void removeIfAbandoned(int folder, const char* name) {
  UniqueFd part(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!part) return;
  struct stat opened {};
  if (::fstat(part.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return;
  if (lockExclusive(part.get(), LOCK_NB) != 0) return;
  struct stat named {};
  if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named)) {
    ::unlinkat(folder, name, 0);
  }
}

}  // namespace

std::string reason(int error) { return std::generic_category().message(error); }

Result<UniqueFd> openFolder(const std::filesystem::path& folder, const std::string& shown) {
  UniqueFd current(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!current) return openFailure(shown, reason(errno));
  for (const auto& part : folder.relative_path()) {
    if (part.empty()) continue;
    UniqueFd next(
        ::openat(current.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return openFailure(shown, reason(errno));
    current = std::move(next);
  }
  return current;
}

bool isTemporaryName(std::string_view name) {
  if (name.size() != kTemporaryPrefix.size() + kTemporaryDigits + kTemporarySuffix.size() ||
      !name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) {
    return false;
  }
  const auto digits = name.substr(kTemporaryPrefix.size(), kTemporaryDigits);
  return digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

void removeAbandonedTemporaries(int folder) {
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(listing), ::closedir);
  if (!entries) {
    ::close(listing);
    return;
  }
  while (const auto* entry = ::readdir(entries.get())) {
    if (isTemporaryName(entry->d_name)) removeIfAbandoned(folder, entry->d_name);
  }
}

namespace {

// A file without a name in the folder, where the file system and /proc allow giving it one
// later: a save killed part-way then leaves nothing behind.
UniqueFd unnamedFile(int folder, mode_t mode) {
  if (::access("/proc/self/fd", X_OK) != 0) return UniqueFd();
  UniqueFd file(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode & kPermissionBits));
  if (file && lockExclusive(file.get(), 0) != 0) file.reset();
  return file;
}

// Gives an unnamed file the name `name` in the folder; 0 or the error number.
int giveName(int file, int folder, const std::string& name) {
  const auto path = "/proc/self/fd/" + std::to_string(file);
  return ::linkat(AT_FDCWD, path.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

}  // namespace

Result<StagedFile> StagedFile::create(UniqueFd folder, mode_t mode, const std::string& shown,
                                      bool named) {
  removeAbandonedTemporaries(folder.get());
  if (auto unnamed = named ? UniqueFd() : unnamedFile(folder.get(), mode)) {
    return StagedFile(std::move(folder), std::move(unnamed), {});
  }
  for (int attempt = 0; attempt < 8; ++attempt) {
    auto name = temporaryName();
    UniqueFd file(::openat(folder.get(), name.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           mode & kPermissionBits));
    if (!file) {
      if (errno == EEXIST) continue;
      return openFailure(shown, reason(errno));
    }
    if (const int error = lockExclusive(file.get(), 0); error != 0) {
      ::unlinkat(folder.get(), name.c_str(), 0);
      return openFailure(shown, reason(error));
    }
    // Another save's clean-up may have taken the file before it was locked: start again.
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || info.st_nlink == 0) continue;
    return StagedFile(std::move(folder), std::move(file), std::move(name));
  }
  return openFailure(shown, reason(EEXIST));
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      file_(std::move(other.file_)),
      name_(std::exchange(other.name_, {})),
      committed_(other.committed_) {}

StagedFile::~StagedFile() {
  if (name_.empty() || !folder_) return;
  file_.reset();
  ::unlinkat(folder_.get(), name_.c_str(), 0);
}

int StagedFile::commit(const std::string& name, bool mustBeNew) {
  if (committed_) return EINVAL;
  if (::fsync(file_.get()) != 0) return errno;
  if (name_.empty()) {
    // An unnamed file: a new file takes its name directly (a link never replaces one); a
    // replacement gets a temporary name first and is then renamed over the target.
    if (mustBeNew) {
      if (const int error = giveName(file_.get(), folder_.get(), name)) return error;
      return finishCommit();
    }
    for (int attempt = 0; name_.empty(); ++attempt) {
      auto temporary = temporaryName();
      const int error = giveName(file_.get(), folder_.get(), temporary);
      if (error == 0) name_ = std::move(temporary);
      if (error != 0 && (error != EEXIST || attempt == 7)) return error;
    }
  }
  int moved = mustBeNew ? ::renameat2(folder_.get(), name_.c_str(), folder_.get(), name.c_str(),
                                      RENAME_NOREPLACE)
                        : ::renameat(folder_.get(), name_.c_str(), folder_.get(), name.c_str());
  if (moved != 0 && mustBeNew && errno == EINVAL) {
    // A file system without no-replace renames: a hard link refuses an existing name too.
    moved = ::linkat(folder_.get(), name_.c_str(), folder_.get(), name.c_str(), 0);
    if (moved == 0) ::unlinkat(folder_.get(), name_.c_str(), 0);
  }
  if (moved != 0) return errno;
  name_.clear();
  return finishCommit();
}

int StagedFile::finishCommit() {
  committed_ = true;
  // Make the new name durable too; a failure here loses nothing already written.
  (void)::fsync(folder_.get());
  return 0;
}

}  // namespace vornik::services::fs
