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
#include "services/updater/package_folder.h"
#include "services/updater/test_fifo.h"
#include "shell/testing/temporary_folder.h"

namespace vornik::services::updater {
namespace {

namespace stdfs = std::filesystem;
using shell::testing::readText;
using shell::testing::TemporaryFolder;
using shell::testing::writeText;
using testing::makeFifo;
using testing::readNextToFifo;

// The runner outlives the call: waits (generously) until `condition` holds.
bool eventually(const std::function<bool()>& condition) {
  // The deadline is fixed once, so a condition that never holds ends the wait with false after
  // thirty seconds, while polling every 10 ms keeps a passing test quick.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(InstallStart, AProgramThatCannotStartGivesTheSystemsReason) {
  // The runner's child sends execve's errno through the report pipe, and startInstaller turns it
  // into "cannot start <program>: " plus the strerror text; these expected strings are glibc's.
  EXPECT_EQ(startInstaller({"/nonexistent/pkexec", "x"}, {}).error(),
            "cannot start /nonexistent/pkexec: No such file or directory");
  const TemporaryFolder folder("vornik-install-start");
  const auto notAProgram = folder / "not-a-program";
  // Executable but with neither a "#!" line nor a binary header, so execve fails with ENOEXEC;
  // execve, unlike a shell, does not fall back to running it as a script.
  std::ofstream(notAProgram) << "just text";
  stdfs::permissions(notAProgram, stdfs::perms::owner_all);
  EXPECT_EQ(startInstaller({notAProgram.string()}, {}).error(),
            "cannot start " + notAProgram.string() + ": Exec format error");
}

TEST(InstallStart, TheInstallerGetsItsArgumentsWithoutAShell) {
  const TemporaryFolder folder("vornik-install-start");
  const auto out = folder / "argv";
  const auto marker = folder / "injected";
  // Written under ".part" and then moved, so the poll below never reads a half-written list.
  const std::string script = "printf '%s\\n' \"$@\" > '" + out.string() + ".part' && mv '" +
                             out.string() + ".part' '" + out.string() + "'";
  // "sh" becomes $0 of the -c script, so "$@" holds only the last two arguments; had a shell
  // parsed the command, "a b" would split in two and the $(touch ...) would run and create the
  // marker.
  ASSERT_TRUE(startInstaller(
      {"/bin/sh", "-c", script, "sh", "a b", "$(touch " + marker.string() + ")"}, {}));
  ASSERT_TRUE(eventually([&] { return stdfs::exists(out); }));
  std::ifstream in(out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"a b", "$(touch " + marker.string() + ")"}));
  EXPECT_FALSE(stdfs::exists(marker));
}

// Each expected reason traces recordFailure: a last error line gets " (exit status N)" or " (the
// installer was ended by signal N)" appended, and with no such line the longer wording stands
// alone; signal 15 is SIGTERM, which the shell sends to itself.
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
  // Fresh folders per case, so one case's record or leftover package cannot make the next one
  // pass.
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

    // No relaunch, so the runner ends once the outcome is recorded and does not wait for this test
    // process to end.
    ASSERT_TRUE(
        startInstaller({"/bin/sh", "-c", script}, {std::nullopt, package, failureFile, "0.3.0"}));
    if (reason) {
      // Waits for version 0.3.0, not just for any record, because the 0.2.9 record already exists
      // before the installer ends.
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
    // The side file is renamed after a complete write or unlinked otherwise, so none may remain in
    // either branch.
    EXPECT_FALSE(stdfs::exists(failureFile.string() + ".part"));
  }
}

TEST(InstallStart, TheInstallersEndCountsNotTheEndOfItsOutput) {
  // A program the installer leaves running keeps its error output open.
  const TemporaryFolder config("vornik-install-config");
  const auto failureFile = installFailureFile(config.path());
  const auto pidFile = config / "left-running";
  // The backgrounded sleep inherits the error pipe's writing end, so the pipe never reaches end of
  // file; only followInstaller's waitpid polling lets the runner see the shell exit.
  const std::string script = "sleep 120 & echo $! > '" + pidFile.string() +
                             "'; echo 'E: left a program running' >&2; exit 1";
  ASSERT_TRUE(startInstaller({"/bin/sh", "-c", script}, {std::nullopt, {}, failureFile, "0.3.0"}));
  const bool recorded = eventually([&] { return readInstallFailure(failureFile).has_value(); });
  std::ifstream pid(pidFile);
  int leftRunning = 0;
  // Killed before the assertion, so a failing test does not leave the sleep running for two
  // minutes.
  if (pid >> leftRunning && leftRunning > 0) ::kill(leftRunning, SIGKILL);
  ASSERT_TRUE(recorded);
  EXPECT_EQ(readInstallFailure(failureFile)->reason, "E: left a program running (exit status 1)");
}

TEST(InstallStart, AFifoLeftUnderTheSideFilesNameDoesNotHoldTheRunner) {
  const TemporaryFolder config("vornik-install-config");
  const auto failureFile = installFailureFile(config.path());
  const auto part = failureFile.string() + ".part";
  // recordFailure unlinks whatever sits under the ".part" name before its O_EXCL open; opening
  // this FIFO for writing instead would block until a reader appeared.
  makeFifo(part);
  ASSERT_TRUE(startInstaller({"/bin/sh", "-c", "echo 'E: broken' >&2; exit 100"},
                             {std::nullopt, {}, failureFile, "0.3.0"}));
  const bool recorded = eventually([&] { return readInstallFailure(failureFile).has_value(); });
  // Called only when no record appeared, before the assertion ends the test.
  if (!recorded) testing::releaseFifo(part);
  ASSERT_TRUE(recorded);
  EXPECT_EQ(readInstallFailure(failureFile)->reason, "E: broken (exit status 100)");
}

TEST(InstallStart, TheRunnerHoldsThePackageFolderUntilItHasRemovedIt) {
  const TemporaryFolder downloads("vornik-install-downloads");
  const TemporaryFolder signals("vornik-install-signals");
  const auto go = signals / "go";
  const auto done = signals / "done";
  stdfs::path folderPath;
  {
    PackageFolders folders(downloads.path());
    auto folder = folders.create();
    ASSERT_TRUE(folder) << folder.error();
    folderPath = folder->path();
    const auto package = folderPath / "vornik-demo-update.deb";
    writeText(package, "package");
    const std::string script =
        "while [ ! -e '" + go.string() + "' ]; do sleep 0.02; done; : > '" + done.string() + "'";
    // The folder's lock descriptor travels in AfterInstall, and closeOthers keeps it open in the
    // runner alongside the report and lifeline pipes.
    ASSERT_TRUE(startInstaller({"/bin/sh", "-c", script},
                               {std::nullopt, package, {}, "0.3.0", folder->lockDescriptor()}));
    folder->handOff();
  }  // the program's own copy of the lock is gone, as when the program has ended
  // Another start of the program while the installer runs: the folder is in use.
  removeAbandonedFolders(downloads.path());
  EXPECT_TRUE(stdfs::exists(folderPath / "vornik-demo-update.deb"));
  writeText(go, "");
  // Once "go" exists the script creates "done" and exits, then the runner unlinks the package and
  // removes the now-empty folder.
  EXPECT_TRUE(eventually([&] { return stdfs::exists(done) && !stdfs::exists(folderPath); }));
}

// Every case except the first fails readPlainFile's checks: not a plain file, a symlink, a folder,
// or more than the 8192-byte limit.
TEST(InstallFailureFile, OnlyAPlainFileOfTheRunnersSizeIsARecord) {
  const TemporaryFolder config("vornik-install-config");
  const auto file = installFailureFile(config.path());
  const auto elsewhere = config / "elsewhere";
  writeText(elsewhere, "0.3.0\nE: somewhere else\n");
  const struct {
    const char* what;
    std::function<void()> make;
    bool record;
  } cases[] = {
      {"a plain file", [&] { writeText(file, "0.3.0\nE: broken\n"); }, true},
      {"a FIFO", [&] { makeFifo(file); }, false},
      {"a link to a record", [&] { stdfs::create_symlink(elsewhere, file); }, false},
      {"a folder", [&] { stdfs::create_directory(file); }, false},
      {"a record followed by a megabyte",
       [&] { writeText(file, "0.3.0\nE: broken\n" + std::string(1 << 20, 'x')); }, false},
  };
  for (const auto& [what, make, record] : cases) {
    make();
    const auto read = readNextToFifo(file, [&] { return readInstallFailure(file); });
    EXPECT_EQ(read.has_value(), record) << what;
    std::error_code ignored;
    stdfs::remove(file, ignored);
  }
  // std::filesystem::remove deletes a symlink itself, not its target, so the linked record stays
  // as written.
  EXPECT_EQ(readText(elsewhere), "0.3.0\nE: somewhere else\n");
}

TEST(InstallFailureFile, OnlyAWholeRecordCounts) {
  const TemporaryFolder config("vornik-install-config");
  const auto file = installFailureFile(config.path());
  // A missing file counts as no record.
  EXPECT_FALSE(readInstallFailure(file));
  // The short ones fail readInstallFailure's checks: no second newline, an empty reason (second ==
  // first + 1), an empty version (first == 0), or no newline at all.
  const std::pair<const char*, bool> cases[] = {
      {"0.3.0\nE: broken\n", true}, {"0.3.0\nE: broken", false},  // cut short
      {"0.3.0\n\n", false},         {"\nE: broken\n", false},    {"", false},
  };
  for (const auto& [text, whole] : cases) {
    // trunc rewrites the same file for each case, so no earlier text is left behind.
    std::ofstream(file, std::ios::trunc) << text;
    EXPECT_EQ(readInstallFailure(file).has_value(), whole) << text;
  }
  // Errors are ignored, so clearing a file that is already gone is harmless.
  clearInstallFailure(file);
  EXPECT_FALSE(stdfs::exists(file));
}

}  // namespace
}  // namespace vornik::services::updater
