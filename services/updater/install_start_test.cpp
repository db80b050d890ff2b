// The installer's runner with real processes: how it starts the installer, and what it leaves
// once the installer has ended.
#include "services/updater/install_start.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "services/updater/install_failure.h"
#include "shell/testing/temporary_folder.h"

namespace vornik::services::updater {
namespace {

namespace stdfs = std::filesystem;
using shell::testing::TemporaryFolder;

// The runner outlives the call: waits (generously) until `condition` holds.
bool eventually(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(InstallStart, AProgramThatCannotStartGivesTheSystemsReason) {
  EXPECT_EQ(startInstaller({"/nonexistent/pkexec", "x"}, {}).error(),
            "cannot start /nonexistent/pkexec: No such file or directory");
  const TemporaryFolder folder("vornik-install-start");
  const auto notAProgram = folder / "not-a-program";
  std::ofstream(notAProgram) << "just text";
  stdfs::permissions(notAProgram, stdfs::perms::owner_all);
  EXPECT_EQ(startInstaller({notAProgram.string()}, {}).error(),
            "cannot start " + notAProgram.string() + ": Exec format error");
}

TEST(InstallStart, TheInstallerGetsItsArgumentsWithoutAShell) {
  const TemporaryFolder folder("vornik-install-start");
  const auto out = folder / "argv";
  const auto marker = folder / "injected";
  const std::string script = "printf '%s\\n' \"$@\" > '" + out.string() + ".part' && mv '" +
                             out.string() + ".part' '" + out.string() + "'";
  ASSERT_TRUE(startInstaller(
      {"/bin/sh", "-c", script, "sh", "a b", "$(touch " + marker.string() + ")"}, {}));
  ASSERT_TRUE(eventually([&] { return stdfs::exists(out); }));
  std::ifstream in(out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"a b", "$(touch " + marker.string() + ")"}));
  EXPECT_FALSE(stdfs::exists(marker));
}

TEST(InstallStart, HowTheInstallerEndedIsRecordedAndThePackageRemovedWhateverTheResult) {
  const struct {
    const char* script;
    const char* reason;  // null: the installation succeeded
  } cases[] = {
      // apt-get ends a failure with an "E:" line on its error output; blank lines after it and
      // the standard output do not count.
      {"echo 'Reading package lists...'; echo 'E: dpkg was interrupted\r' >&2; echo '  ' >&2; "
       "exit 100",
       "E: dpkg was interrupted (exit status 100)"},
      {"echo 'Error executing command as another user: Request dismissed' >&2; kill -TERM $$",
       "Error executing command as another user: Request dismissed (the installer was ended by "
       "signal 15)"},
      {"exit 3", "the installer ended with exit status 3"},
      {"kill -TERM $$", "the installer was ended by signal 15"},
      {"echo 'all done' >&2; exit 0", nullptr},
  };
  for (const auto& [script, reason] : cases) {
    const TemporaryFolder config("vornik-install-config");
    const TemporaryFolder downloads("vornik-install-downloads");
    const auto folder = downloads / "update-abc";
    stdfs::create_directory(folder);
    const auto package = folder / "vornik-demo-update.deb";
    std::ofstream(package) << "package";
    const auto failureFile = installFailureFile(config.path());
    // An earlier failure, which a success clears and a failure replaces.
    std::ofstream(failureFile) << "0.2.9\nan older failure\n";

    ASSERT_TRUE(
        startInstaller({"/bin/sh", "-c", script}, {std::nullopt, package, failureFile, "0.3.0"}));
    if (reason) {
      ASSERT_TRUE(eventually([&] {
        const auto failure = readInstallFailure(failureFile);
        return failure && failure->version == "0.3.0";
      })) << script;
      const auto failure = readInstallFailure(failureFile);
      EXPECT_EQ(failure->reason, reason) << script;
    } else {
      ASSERT_TRUE(eventually([&] { return !stdfs::exists(failureFile); })) << script;
    }
    // The package went before the outcome was recorded.
    EXPECT_FALSE(stdfs::exists(folder)) << script;
    EXPECT_FALSE(stdfs::exists(failureFile.string() + ".part"));
  }
}

TEST(InstallStart, TheInstallersEndCountsNotTheEndOfItsOutput) {
  // A program the installer leaves running keeps its error output open.
  const TemporaryFolder config("vornik-install-config");
  const auto failureFile = installFailureFile(config.path());
  const auto pidFile = config / "left-running";
  const std::string script = "sleep 120 & echo $! > '" + pidFile.string() +
                             "'; echo 'E: left a program running' >&2; exit 1";
  ASSERT_TRUE(startInstaller({"/bin/sh", "-c", script}, {std::nullopt, {}, failureFile, "0.3.0"}));
  const bool recorded = eventually([&] { return readInstallFailure(failureFile).has_value(); });
  std::ifstream pid(pidFile);
  int leftRunning = 0;
  if (pid >> leftRunning && leftRunning > 0) ::kill(leftRunning, SIGKILL);
  ASSERT_TRUE(recorded);
  EXPECT_EQ(readInstallFailure(failureFile)->reason, "E: left a program running (exit status 1)");
}

TEST(InstallFailureFile, OnlyAWholeRecordCounts) {
  const TemporaryFolder config("vornik-install-config");
  const auto file = installFailureFile(config.path());
  EXPECT_FALSE(readInstallFailure(file));
  const std::pair<const char*, bool> cases[] = {
      {"0.3.0\nE: broken\n", true}, {"0.3.0\nE: broken", false},  // cut short
      {"0.3.0\n\n", false},         {"\nE: broken\n", false},    {"", false},
  };
  for (const auto& [text, whole] : cases) {
    std::ofstream(file, std::ios::trunc) << text;
    EXPECT_EQ(readInstallFailure(file).has_value(), whole) << text;
  }
  clearInstallFailure(file);
  EXPECT_FALSE(stdfs::exists(file));
}

}  // namespace
}  // namespace vornik::services::updater
