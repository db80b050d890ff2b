#include "services/updater/package_install.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "services/updater/archive.h"
#include "services/updater/debian_control.h"
#include "services/updater/debian_version.h"
#include "services/updater/installer_args.h"
#include "services/updater/minisign.h"
#include "services/updater/work_folder.h"
#include "shell/unique_fd.h"

namespace vornik::services::updater {

namespace {

namespace stdfs = std::filesystem;

std::string systemError() { return std::generic_category().message(errno); }

Failure stopped() { return fail("the update was stopped"); }

Result<void> writeAll(int fd, std::span<const std::uint8_t> bytes) {
  if (const int error = shell::writeAll(fd, bytes)) {
    return fail("cannot copy the update: " + std::generic_category().message(error));
  }
  return {};
}

// The caller's package, opened with the caller's rights: whatever is wrong with the path, the
// answer is one the caller could have found out itself. Only a plain file is read (a FIFO
// could hold the helper for ever).
Result<shell::UniqueFd> openPackage(const PackageInstall& install) {
  auto opened = openAsCaller(install.package, install.caller);
  if (!opened) return fail("cannot read the update: " + opened.error());
  struct stat status {};
  if (::fstat(opened->get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return fail("the update is not a file");
  }
  return std::move(opened).value();
}

// Copies at most `maxBytes` of the package into `to`.
Result<void> copyPackage(int from, int to, const PackageInstall& install) {
  std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
  std::uint64_t copied = 0;
  while (true) {
    if (install.stopRequested()) return stopped();
    const auto got = ::read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail("cannot read the update: " + systemError());
    if (got == 0) return {};
    copied += static_cast<std::uint64_t>(got);
    if (copied > install.maxBytes) {
      return fail("the update is over the limit of " + std::to_string(install.maxBytes >> 20) +
                  " MiB");
    }
    VORNIK_TRY_VOID(writeAll(to, {buffer.data(), static_cast<std::size_t>(got)}));
  }
}

// The Debian package to install from the verified copy: the copy itself, or the first one in
// it when it is a ZIP archive (unpacked beside it).
Result<stdfs::path> packageIn(int fd, const stdfs::path& copy, const stdfs::path& folder,
                              const PackageInstall& install) {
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
  const UnpackLimits limits{install.maxBytes, install.maxEntries, install.stopRequested};
  VORNIK_TRY(const auto files, unpackZip(copy, unpacked, limits));
  static const std::string kDeb[] = {".deb"};
  return firstWithExtension(files, kDeb);
}

// The package must be this program's, and newer than what is installed.
Result<void> checkPackage(const stdfs::path& deb, const PackageInstall& install) {
  VORNIK_TRY(const auto control, readPackageControl(deb));
  if (control.name != install.packageName) {
    return fail("the update is not a package of " + install.packageName);
  }
  if (!isDebianVersion(control.version)) return fail("the update's package version is not valid");
  if (compareDebianVersions(control.version, install.installedVersion) <= 0) {
    return fail("the update's version " + control.version +
                " is not newer than the installed version " + install.installedVersion);
  }
  return {};
}

// posix_spawn attributes that start the installer with no signal blocked and every signal's
// default action, whatever the helper holds back or ignores.
class CleanSignals {
 public:
  CleanSignals() {
    ::posix_spawnattr_init(&attributes_);
    sigset_t none;
    sigset_t all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes_, &none);
    ::posix_spawnattr_setsigdefault(&attributes_, &all);
    ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  CleanSignals(const CleanSignals&) = delete;
  CleanSignals& operator=(const CleanSignals&) = delete;
  ~CleanSignals() { ::posix_spawnattr_destroy(&attributes_); }
  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
};

// Runs the installer with a fixed environment and answers its exit status. The helper waits
// for it whatever signal arrives meanwhile: its package must stay until it has ended.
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
  const CleanSignals signals;
  pid_t child = 0;
  const int error =
      ::posix_spawn(&child, argv[0], nullptr, signals.get(), argv.data(), environment);
  if (error != 0) return fail("cannot start " + command.front() + ": " + std::strerror(error));
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return fail("cannot wait for " + command.front() + ": " + systemError());
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace

Result<void> checkAnnouncedVersion(std::string_view version) {
  const auto plain = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
           c == '+' || c == '-';
  };
  if (version.empty() || !std::all_of(version.begin(), version.end(), plain)) {
    return fail("the announced version is not a plain version");
  }
  return {};
}

Result<int> installVerifiedPackage(const PackageInstall& install) {
  VORNIK_TRY_VOID(checkAnnouncedVersion(install.version));
  VORNIK_TRY(auto in, openPackage(install));
  if (install.stopRequested()) return stopped();
  VORNIK_TRY(const auto folder, WorkFolder::make(install.workRoot));
  const auto copy = folder.path() / "download";
  shell::UniqueFd out(
      ::open(copy.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (out.get() < 0) return fail("cannot copy the update: " + systemError());
  VORNIK_TRY_VOID(copyPackage(in.get(), out.get(), install));
  in.reset();
  // From here on only the copy counts: nothing but root can change it.
  VORNIK_TRY(const auto comment,
             verifyMinisignFile(out.get(), install.publicKey, install.signature));
  VORNIK_TRY_VOID(checkSignedVersion(comment, install.version));
  VORNIK_TRY(const auto package, packageIn(out.get(), copy, folder.path(), install));
  VORNIK_TRY_VOID(checkPackage(package, install));
  if (install.stopRequested()) return stopped();
  return runInstaller(install.installer, package);
}

}  // namespace vornik::services::updater
