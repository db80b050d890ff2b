#include "services/updater/package_install.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "services/updater/archive.h"
#include "services/updater/installer_args.h"
#include "services/updater/minisign.h"
#include "shell/unique_fd.h"

namespace vornik::services::updater {

namespace {

namespace stdfs = std::filesystem;

std::string systemError() { return std::generic_category().message(errno); }

// The run's own folder, removed with everything in it whatever happens.
class WorkFolder {
 public:
  explicit WorkFolder(stdfs::path path) : path_(std::move(path)) {}
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  ~WorkFolder() {
    std::error_code ignored;
    stdfs::remove_all(path_, ignored);
  }
  const stdfs::path& path() const { return path_; }

 private:
  stdfs::path path_;
};

// The work root must be a real folder of this (root) user that nobody else can write: then no
// other program can reach what is made in it.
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

Result<stdfs::path> makeWorkFolder(const stdfs::path& root) {
  VORNIK_TRY_VOID(checkPrivateRoot(root));
  std::string pattern = (root / "update-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    return fail("cannot make a folder for the update: " + systemError());
  }
  return stdfs::path(pattern);
}

Result<void> writeAll(int fd, std::span<const std::uint8_t> bytes) {
  if (const int error = shell::writeAll(fd, bytes)) {
    return fail("cannot copy the update: " + std::generic_category().message(error));
  }
  return {};
}

// Copies at most `maxBytes` of the package into `to`. Only a plain file is read (a FIFO could
// hold the helper for ever).
Result<void> copyPackage(const stdfs::path& from, int to, std::uint64_t maxBytes) {
  shell::UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (in.get() < 0) return fail("cannot read the update " + from.string() + ": " + systemError());
  struct stat status {};
  if (::fstat(in.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return fail("the update " + from.string() + " is not a file");
  }
  std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
  std::uint64_t copied = 0;
  while (true) {
    const auto got = ::read(in.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail("cannot read the update " + from.string() + ": " + systemError());
    if (got == 0) return {};
    copied += static_cast<std::uint64_t>(got);
    if (copied > maxBytes) {
      return fail("the update is over the limit of " + std::to_string(maxBytes >> 20) + " MiB");
    }
    VORNIK_TRY_VOID(writeAll(to, {buffer.data(), static_cast<std::size_t>(got)}));
  }
}

// The Debian package to install from the verified copy: the copy itself, or the first one in
// it when it is a ZIP archive (unpacked beside it).
Result<stdfs::path> packageIn(int fd, const stdfs::path& copy, const stdfs::path& folder) {
  std::array<std::uint8_t, 32> head{};
  const auto got = ::pread(fd, head.data(), head.size(), 0);
  if (got < 0) return fail("cannot read the update: " + systemError());
  const auto format = detectFormat(std::span(head.data(), static_cast<std::size_t>(got)));
  if (format == InstallerFormat::Deb) {
    const auto deb = folder / "vornik-demo-update.deb";
    if (::rename(copy.c_str(), deb.c_str()) != 0) {
      return fail("cannot name the update: " + systemError());
    }
    return deb;
  }
  if (format != InstallerFormat::Zip) return fail("invalid updater binary format");
  const auto unpacked = folder / "unpacked";
  if (::mkdir(unpacked.c_str(), 0700) != 0) {
    return fail("cannot unpack the update: " + systemError());
  }
  VORNIK_TRY(const auto files, unpackZip(copy, unpacked));
  static const std::string kDeb[] = {".deb"};
  return firstWithExtension(files, kDeb);
}

// Runs the installer with a fixed environment and answers its exit status.
Result<int> runInstaller(std::vector<std::string> command, const stdfs::path& package) {
  command.push_back(package.string());
  std::vector<char*> argv;
  for (auto& part : command) argv.push_back(part.data());
  argv.push_back(nullptr);
  // Passive: apt-get and the package's scripts ask nothing; messages in one language.
  std::string path = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
  std::string frontend = "DEBIAN_FRONTEND=noninteractive";
  std::string language = "LANG=C.UTF-8";
  char* environment[] = {path.data(), frontend.data(), language.data(), nullptr};
  pid_t child = 0;
  const int error = ::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environment);
  if (error != 0) return fail("cannot start " + command.front() + ": " + std::strerror(error));
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return fail("cannot wait for " + command.front() + ": " + systemError());
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace

Result<int> installVerifiedPackage(const PackageInstall& install) {
  VORNIK_TRY(const auto folderPath, makeWorkFolder(install.workRoot));
  const WorkFolder folder(folderPath);
  const auto copy = folder.path() / "download";
  shell::UniqueFd out(
      ::open(copy.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (out.get() < 0) return fail("cannot copy the update: " + systemError());
  VORNIK_TRY_VOID(copyPackage(install.package, out.get(), install.maxBytes));
  // From here on only the copy counts: nothing but root can change it.
  VORNIK_TRY(const auto comment,
             verifyMinisignFile(out.get(), install.publicKey, install.signature));
  VORNIK_TRY_VOID(checkSignedVersion(comment, install.version));
  VORNIK_TRY(const auto package, packageIn(out.get(), copy, folder.path()));
  return runInstaller(install.installer, package);
}

}  // namespace vornik::services::updater
