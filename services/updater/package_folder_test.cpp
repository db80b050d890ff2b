// Download folders on a real file system: their locks, and the removal of those a killed
// program left behind.
#include "services/updater/package_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/testing/temporary_folder.h"
#include "shell/unique_fd.h"

namespace vornik::services::updater {
namespace {

namespace stdfs = std::filesystem;
using shell::UniqueFd;
using shell::testing::namesIn;
using shell::testing::readText;
using shell::testing::TemporaryFolder;
using shell::testing::writeText;

// A folder as a killed download leaves it: the partial file in a folder nobody holds.
stdfs::path leftByAKilledDownload(const stdfs::path& updates, const std::string& name) {
  const auto folder = updates / name;
  stdfs::create_directory(folder);
  writeText(folder / "download", std::string(4096, 'x'));
  return folder;
}

UniqueFd lockOf(const stdfs::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  EXPECT_TRUE(fd);
  EXPECT_EQ(::flock(fd.get(), LOCK_EX | LOCK_NB), 0);
  return fd;
}

TEST(AbandonedFolders, OnlyFoldersNobodyHoldsAreRemoved) {
  const TemporaryFolder root("vornik-updates");
  const auto updates = root / "updates";
  stdfs::create_directory(updates);
  leftByAKilledDownload(updates, "update-a1B2c3");
  leftByAKilledDownload(updates, "update-d4E5f6");
  stdfs::create_directory(updates / "update-empty1");
  // Another program's download in progress, and a folder held through another open file.
  PackageFolders otherProgram(updates);
  auto downloading = otherProgram.create();
  ASSERT_TRUE(downloading) << downloading.error();
  writeText(downloading->path() / "download", "partial");
  const auto held = leftByAKilledDownload(updates, "update-held00");
  const auto heldLock = lockOf(held);
  // Not ours to remove: other names, a file, and a link to a folder elsewhere.
  leftByAKilledDownload(updates, "keep-me");
  writeText(updates / "update-file00", "a file");
  const auto outside = root / "outside";
  stdfs::create_directory(outside);
  writeText(outside / "precious", "kept");
  stdfs::create_directory_symlink(outside, updates / "update-link00");

  removeAbandonedFolders(updates);

  std::vector<std::string> kept{"keep-me", downloading->path().filename().string(), "update-file00",
                                "update-held00", "update-link00"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(namesIn(updates), kept);
  EXPECT_EQ(readText(downloading->path() / "download"), "partial");
  EXPECT_EQ(namesIn(held), std::vector<std::string>{"download"});
  EXPECT_EQ(readText(outside / "precious"), "kept");
}

TEST(AbandonedFolders, AFolderGoesOnceTheProcessHoldingItHasEnded) {
  const TemporaryFolder root("vornik-updates");
  const auto folder = leftByAKilledDownload(root.path(), "update-x1y2z3");
  int ready[2];
  int finish[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(finish, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another program that downloads into the folder until told to end.
    ::close(ready[0]);
    ::close(finish[1]);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    const char locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
    [[maybe_unused]] const auto written = ::write(ready[1], &locked, 1);
    char byte;
    [[maybe_unused]] const auto got = ::read(finish[0], &byte, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(finish[0]);
  char locked = 'n';
  ASSERT_EQ(::read(ready[0], &locked, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(locked, 'y');

  removeAbandonedFolders(root.path());
  EXPECT_TRUE(stdfs::exists(folder / "download"));

  ::close(finish[1]);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  removeAbandonedFolders(root.path());
  EXPECT_FALSE(stdfs::exists(folder));
}

TEST(AbandonedFolders, AMissingUpdatesFolderIsNothingToDo) {
  const TemporaryFolder root("vornik-updates");
  removeAbandonedFolders(root / "never-made");
  EXPECT_FALSE(stdfs::exists(root / "never-made"));
}

}  // namespace
}  // namespace vornik::services::updater
