// File access on POSIX systems: every step goes through a descriptor of the real folder, so
// nothing swapped into the path after the scope check can redirect a write.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

#include "services/fs/file_access.h"

namespace vornik::services::fs {

namespace {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

std::string reason(int error) { return std::generic_category().message(error); }

constexpr const char* kNotAFile = "not a regular file";

// Opens an absolute folder one component at a time, refusing every symbolic link.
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

// Writes every byte, going on after short writes and interruptions; 0 or the error number.
int writeAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const auto written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return 0;
}

std::string temporaryName() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device random;
  std::string name = ".vornik-save-";
  for (int i = 0; i < 16; ++i) name.push_back(kHex[random() & 15]);
  return name + ".part";
}

// What stands at the name now, if anything.
struct Existing {
  bool exists = false;
  struct stat info {};
};

Result<Existing> lookAt(int folder, const std::string& name, const std::string& shown) {
  Existing existing;
  if (::fstatat(folder, name.c_str(), &existing.info, AT_SYMLINK_NOFOLLOW) == 0) {
    existing.exists = true;
  } else if (errno != ENOENT) {
    return openFailure(shown, reason(errno));
  }
  return existing;
}

Result<void> appendInPlace(int folder, const ScopedPath& path, std::span<const std::uint8_t> bytes,
                           const WriteOptions& options, const Existing& existing) {
  const auto& shown = path.requested;
  // Non-blocking only so that a FIFO at the name fails instead of waiting for a reader.
  int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  if (options.create) flags |= O_CREAT;
  if (options.createNew) flags |= O_CREAT | O_EXCL;
  UniqueFd file(::openat(folder, path.name.c_str(), flags, options.mode.value_or(0666)));
  if (!file) return openFailure(shown, reason(errno));
  struct stat before {};
  if (::fstat(file.get(), &before) != 0) return openFailure(shown, reason(errno));
  if (!S_ISREG(before.st_mode)) return openFailure(shown, kNotAFile);
  const int error = writeAll(file.get(), bytes);
  if (error != 0 || ::fsync(file.get()) != 0) {
    const int failed = error != 0 ? error : errno;
    // Take back the part that made it, so the file is as it was.
    if (existing.exists) (void)::ftruncate(file.get(), before.st_size);
    if (!existing.exists) (void)::unlinkat(folder, path.name.c_str(), 0);
    return writeFailure(shown, reason(failed));
  }
  return {};
}

}  // namespace

Failure openFailure(const std::string& path, const std::string& why) {
  return fail("failed to open file at path: " + path + " with error: " + why);
}

Failure writeFailure(const std::string& path, const std::string& why) {
  return fail("failed to write bytes to file at path: " + path + " with error: " + why);
}

Result<void> writeWholeFile(const ScopedPath& path, std::span<const std::uint8_t> bytes,
                            const WriteOptions& options) {
  const auto& shown = path.requested;
  auto folder = openFolder(path.folder, shown);
  if (!folder) return folder.failure();
  const int dir = folder->get();
  const std::string name = path.name.string();

  auto existing = lookAt(dir, name, shown);
  if (!existing) return existing.failure();
  if (existing->exists && S_ISDIR(existing->info.st_mode)) {
    return openFailure(shown, reason(EISDIR));
  }
  if (existing->exists && !S_ISREG(existing->info.st_mode) && !S_ISLNK(existing->info.st_mode)) {
    return openFailure(shown, kNotAFile);
  }
  if (existing->exists && options.createNew) return openFailure(shown, reason(EEXIST));
  if (!existing->exists && !options.create && !options.createNew) {
    return openFailure(shown, reason(ENOENT));
  }
  if (options.append) return appendInPlace(dir, path, bytes, options, *existing);

  const bool replacesFile = existing->exists && S_ISREG(existing->info.st_mode);
  const mode_t mode = options.mode.value_or(0666);
  std::string temporary;
  UniqueFd file;
  for (int attempt = 0; attempt < 8 && !file; ++attempt) {
    temporary = temporaryName();
    file = UniqueFd(::openat(dir, temporary.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!file && errno != EEXIST) break;
  }
  if (!file) return openFailure(shown, reason(errno));

  const auto discard = [&](int error) {
    file.reset();
    ::unlinkat(dir, temporary.c_str(), 0);
    return writeFailure(shown, reason(error));
  };
  if (replacesFile) {
    // The new content keeps the old file's permissions and, where allowed, its owner.
    (void)::fchown(file.get(), existing->info.st_uid, existing->info.st_gid);
    if (::fchmod(file.get(), existing->info.st_mode & 07777) != 0) return discard(errno);
  }
  if (const int error = writeAll(file.get(), bytes); error != 0) return discard(error);
  if (::fsync(file.get()) != 0) return discard(errno);
  if (::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) return discard(errno);
  // Make the new name durable too; a failure here loses nothing already written.
  (void)::fsync(dir);
  return {};
}

namespace {

class PosixOpenFile final : public OpenFile {
 public:
  PosixOpenFile(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

  Result<std::size_t> write(std::span<const std::uint8_t> bytes) override {
    if (const int error = writeAll(fd_.get(), bytes); error != 0) {
      return writeFailure(path_, reason(error));
    }
    return bytes.size();
  }
  const std::string& path() const override { return path_; }

 private:
  UniqueFd fd_;
  std::string path_;
};

}  // namespace

Result<std::unique_ptr<OpenFile>> openFile(const ScopedPath& path, const OpenOptions& options) {
  const auto& shown = path.requested;
  auto folder = openFolder(path.folder, shown);
  if (!folder) return folder.failure();

  int flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  const bool writes = options.write || options.append;
  if (options.read && writes) {
    flags |= O_RDWR;
  } else if (writes) {
    flags |= O_WRONLY;
  } else {
    flags |= O_RDONLY;
  }
  if (options.append) flags |= O_APPEND;
  if (options.truncate) flags |= O_TRUNC;
  if (options.create) flags |= O_CREAT;
  if (options.createNew) flags |= O_CREAT | O_EXCL;

  UniqueFd file(::openat(folder->get(), path.name.c_str(), flags, options.mode.value_or(0666)));
  if (!file) return openFailure(shown, reason(errno));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return openFailure(shown, reason(errno));
  if (S_ISDIR(info.st_mode)) return openFailure(shown, reason(EISDIR));
  if (!S_ISREG(info.st_mode)) return openFailure(shown, kNotAFile);
  ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
  return std::unique_ptr<OpenFile>(std::make_unique<PosixOpenFile>(std::move(file), shown));
}

}  // namespace vornik::services::fs
