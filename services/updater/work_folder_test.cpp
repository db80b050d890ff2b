/*
 * Tests WorkFolder::make against a root inside a temporary folder. A made folder sits directly in
 * the root with the "update-" prefix and is removed when its object is destroyed. Making one
 * sweeps prefixed folders no one has locked, while it leaves a locked one and any other name
 * alone. A root that others may write, or that is a symbolic link, is refused with the same
 * message.
 */
#include "services/updater/work_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include "shell/testing/temporary_folder.h"

namespace vornik::services::updater {
namespace {

namespace stdfs = std::filesystem;
using shell::testing::writeText;

class WorkFolderTest : public ::testing::Test {
 protected:
  // A folder an earlier run left, with a file in it.
  stdfs::path leftFolder(const std::string& name) {
    stdfs::create_directories(root / name);
    writeText(root / name / "download", "part of a package");
    return root / name;
  }
  shell::testing::TemporaryFolder folder{"vornik-work-folder"};
  // The fixture does not create the root, so the first test also checks that make creates it.
  stdfs::path root = folder / "root-only";
};

TEST_F(WorkFolderTest, MakesAPrivateRootAndAFolderThatGoesWithIt) {
  stdfs::path made;
  {
    // The inner scope makes the WorkFolder's destructor run before the folder's absence is
    // checked.
    auto work = WorkFolder::make(root);
    ASSERT_TRUE(work) << work.error();
    made = work->path();
    EXPECT_EQ(made.parent_path(), root);
    EXPECT_TRUE(made.filename().string().starts_with("update-"));
    writeText(made / "download", "the package");
    // The root make created must be mode 0700: owner bits only.
    EXPECT_EQ(stdfs::status(root).permissions() & stdfs::perms::all, stdfs::perms::owner_all);
  }
  EXPECT_FALSE(stdfs::exists(made));
}

TEST_F(WorkFolderTest, SweepsWhatEndedRunsLeftButNoLiveRunsFolder) {
  stdfs::create_directories(root);
  // Owner-only permissions let checkPrivateRoot accept the root this test makes itself.
  stdfs::permissions(root, stdfs::perms::owner_all);
  const auto stale = leftFolder("update-Stale1");
  const auto alsoStale = leftFolder("update-Stale2");
  // Without the "update-" prefix this folder is never looked at by the sweep.
  const auto other = leftFolder("notes");
  // A live run of another process holds its folder's lock.
  const auto live = leftFolder("update-Live01");
  // This lock is taken on its own open descriptor, so removeIfStale's non-blocking flock fails and
  // the folder counts as alive.
  const shell::UniqueFd lock(::open(live.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_EQ(::flock(lock.get(), LOCK_EX | LOCK_NB), 0);

  auto first = WorkFolder::make(root);
  ASSERT_TRUE(first) << first.error();
  EXPECT_FALSE(stdfs::exists(stale));
  EXPECT_FALSE(stdfs::exists(alsoStale));
  EXPECT_TRUE(stdfs::exists(live / "download"));
  EXPECT_TRUE(stdfs::exists(other / "download"));

  // Two runs at once: the second keeps the first's folder.
  auto second = WorkFolder::make(root);
  ASSERT_TRUE(second) << second.error();
  // The second make sweeps too, but the first folder's lock is still held, so it stays.
  EXPECT_TRUE(stdfs::exists(first->path()));
  EXPECT_NE(first->path(), second->path());
}

TEST_F(WorkFolderTest, WorksOnlyInAPrivateRoot) {
  stdfs::create_directory(root);
  // Group and other write bits make the root fail the privacy check.
  stdfs::permissions(root, stdfs::perms::all);
  EXPECT_EQ(WorkFolder::make(root).error(),
            "the update folder " + root.string() + " is not private");
  stdfs::remove(root);
  // lstat sees the link itself, not a folder, so a link to a real folder is refused as well.
  stdfs::create_directory_symlink(folder.path(), root);
  EXPECT_EQ(WorkFolder::make(root).error(),
            "the update folder " + root.string() + " is not private");
}

}  // namespace
}  // namespace vornik::services::updater
