// File access on POSIX systems: every step goes through a descriptor of the real folder, so
// nothing swapped into the path after the scope check can redirect a write.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <optional>

#include "services/fs/file_access.h"
#include "services/fs/posix_files.h"

namespace vornik::services::fs {

namespace {

constexpr const char* kNotAFile = "not a regular file";

// What stands at the name now, if anything.
struct Existing {
  bool exists = false;
  struct stat info {};
  bool isFile() const { return exists && S_ISREG(info.st_mode); }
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

// The checks every write makes before it touches anything: what stands at the name must be a
// file (or, where `linksReplaced`, a link to be replaced) and must fit create and create-new.
Result<void> checkTarget(const Existing& existing, bool create, bool createNew, bool linksReplaced,
                         const std::string& shown) {
  if (existing.exists && S_ISDIR(existing.info.st_mode)) return openFailure(shown, reason(EISDIR));
  if (existing.exists && S_ISLNK(existing.info.st_mode) && !linksReplaced) {
    return openFailure(shown, reason(ELOOP));
  }
  if (existing.exists && !existing.isFile() && !S_ISLNK(existing.info.st_mode)) {
    return openFailure(shown, kNotAFile);
  }
  if (existing.exists && createNew) return openFailure(shown, reason(EEXIST));
  if (!existing.exists && !create && !createNew) return openFailure(shown, reason(ENOENT));
  return {};
}

// New content keeps the replaced file's permissions (never its setuid, setgid or sticky bit)
// and, where allowed, its owner.
int keepPermissionsOf(const Existing& existing, int fd) {
  if (!existing.isFile()) return 0;
  // Only a process allowed to give the file that owner can keep it; otherwise it stays ours.
  [[maybe_unused]] const bool ownerKept =
      ::fchown(fd, existing.info.st_uid, existing.info.st_gid) == 0;
  return ::fchmod(fd, existing.info.st_mode & kPermissionBits) == 0 ? 0 : errno;
}

// Copies the current content of the file at `name` into `target`; 0 or the error number.
int copyContent(int folder, const std::string& name, const Existing& existing, int target) {
  UniqueFd source(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!source) return errno;
  struct stat opened {};
  if (::fstat(source.get(), &opened) != 0) return errno;
  if (opened.st_dev != existing.info.st_dev || opened.st_ino != existing.info.st_ino) return EAGAIN;
  std::array<std::uint8_t, 64 * 1024> buffer{};
  for (;;) {
    const auto got = ::read(source.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    if (const int error = writeAll(target, {buffer.data(), static_cast<std::size_t>(got)})) {
      return error;
    }
  }
}

Result<void> appendInPlace(int folder, const ScopedPath& path, std::span<const std::uint8_t> bytes,
                           const WriteOptions& options, const Existing& existing) {
  const auto& shown = path.requested;
  // Non-blocking only so that a FIFO at the name fails instead of waiting for a reader.
  int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  if (options.create) flags |= O_CREAT;
  if (options.createNew) flags |= O_CREAT | O_EXCL;
  UniqueFd file(
      ::openat(folder, path.name.c_str(), flags, options.mode.value_or(0666) & kPermissionBits));
  if (!file) return openFailure(shown, reason(errno));
  struct stat before {};
  if (::fstat(file.get(), &before) != 0) return openFailure(shown, reason(errno));
  if (!S_ISREG(before.st_mode)) return openFailure(shown, kNotAFile);
  const int error = writeAll(file.get(), bytes);
  if (error != 0 || ::fsync(file.get()) != 0) {
    const int failed = error != 0 ? error : errno;
    // Take back the part that made it, so the file is as it was; should that fail too, the
    // write's own failure is still the one to report.
    [[maybe_unused]] const bool undone = existing.exists
                                             ? ::ftruncate(file.get(), before.st_size) == 0
                                             : ::unlinkat(folder, path.name.c_str(), 0) == 0;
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
  VORNIK_TRY(auto folder, openFolder(path.folder, shown));
  const std::string name = path.name.string();

  VORNIK_TRY(const auto existing, lookAt(folder.get(), name, shown));
  VORNIK_TRY_VOID(checkTarget(existing, options.create, options.createNew, true, shown));
  if (options.append) return appendInPlace(folder.get(), path, bytes, options, existing);

  VORNIK_TRY(auto staged,
             StagedFile::create(std::move(folder), options.mode.value_or(0666), shown));
  if (const int error = keepPermissionsOf(existing, staged.fd())) {
    return writeFailure(shown, reason(error));
  }
  if (const int error = writeAll(staged.fd(), bytes)) return writeFailure(shown, reason(error));
  if (const int error = staged.commit(name, options.createNew)) {
    return writeFailure(shown, reason(error));
  }
  return {};
}

namespace {

// A handle for reading only: this application offers no reading command, so it writes nothing.
class ReadOnlyFile final : public OpenFile {
 public:
  ReadOnlyFile(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

  Result<std::size_t> write(std::span<const std::uint8_t>) override {
    return writeFailure(path_, reason(EBADF));
  }
  Result<void> close() override { return {}; }
  const std::string& path() const override { return path_; }

 private:
  UniqueFd fd_;
  std::string path_;
};

// A handle that writes into a temporary file and puts it in place of the target on close.
class StagedHandle final : public OpenFile {
 public:
  StagedHandle(StagedFile staged, std::string name, bool mustBeNew, std::string path)
      : staged_(std::move(staged)),
        name_(std::move(name)),
        mustBeNew_(mustBeNew),
        path_(std::move(path)) {}

  Result<std::size_t> write(std::span<const std::uint8_t> bytes) override {
    std::lock_guard lock(mutex_);
    if (failed_) return *failed_;
    if (const int error = writeAll(staged_.fd(), bytes)) {
      failed_ = writeFailure(path_, reason(error));
      return *failed_;
    }
    return bytes.size();
  }

  Result<void> close() override {
    std::lock_guard lock(mutex_);
    if (failed_) return *failed_;
    if (const int error = staged_.commit(name_, mustBeNew_)) {
      failed_ = writeFailure(path_, reason(error));
      return *failed_;
    }
    return {};
  }

  const std::string& path() const override { return path_; }

 private:
  std::mutex mutex_;
  StagedFile staged_;
  std::string name_;
  bool mustBeNew_;
  std::string path_;
  std::optional<Failure> failed_;
};

Result<std::unique_ptr<OpenFile>> openForReading(int folder, const ScopedPath& path) {
  const auto& shown = path.requested;
  UniqueFd file(
      ::openat(folder, path.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!file) return openFailure(shown, reason(errno));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return openFailure(shown, reason(errno));
  if (S_ISDIR(info.st_mode)) return openFailure(shown, reason(EISDIR));
  if (!S_ISREG(info.st_mode)) return openFailure(shown, kNotAFile);
  return std::unique_ptr<OpenFile>(std::make_unique<ReadOnlyFile>(std::move(file), shown));
}

}  // namespace

Result<std::unique_ptr<OpenFile>> openFile(const ScopedPath& path, const OpenOptions& options) {
  const auto& shown = path.requested;
  VORNIK_TRY(auto folder, openFolder(path.folder, shown));
  if (!options.write && !options.append) return openForReading(folder.get(), path);

  const std::string name = path.name.string();
  VORNIK_TRY(const auto existing, lookAt(folder.get(), name, shown));
  VORNIK_TRY_VOID(checkTarget(existing, options.create, options.createNew, false, shown));
  const int dir = folder.get();
  VORNIK_TRY(auto staged,
             StagedFile::create(std::move(folder), options.mode.value_or(0666), shown));
  // The handle starts from the target's content unless it truncates; the target itself is
  // never cut.
  int error = keepPermissionsOf(existing, staged.fd());
  if (error == 0 && existing.isFile() && !options.truncate) {
    error = copyContent(dir, name, existing, staged.fd());
    if (error == 0 && !options.append && ::lseek(staged.fd(), 0, SEEK_SET) < 0) error = errno;
  }
  if (error != 0) return openFailure(shown, reason(error));
  return std::unique_ptr<OpenFile>(
      std::make_unique<StagedHandle>(std::move(staged), name, options.createNew, shown));
}

}  // namespace vornik::services::fs
