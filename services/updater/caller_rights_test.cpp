/*
 * Tests reading PKEXEC_UID and opening files with a caller's rights. The second test needs root.
 * It builds a folder that only root may enter beside one that anyone may read, and opens files in
 * both as the nobody user and as root. It then checks that root's effective user, group and groups
 * came back.
 */
#include "services/updater/caller_rights.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "shell/testing/temporary_folder.h"

namespace vornik::services::updater {
namespace {

namespace stdfs = std::filesystem;

TEST(CallerRightsTest, TakesTheCallerFromPkexecUid) {
  EXPECT_FALSE(callerFromPkexec(nullptr).value());  // root started the helper itself
  // Uid 0 is treated like an unset variable.
  EXPECT_FALSE(callerFromPkexec("0").value());
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const auto caller = callerFromPkexec(std::to_string(nobody->pw_uid).c_str());
  ASSERT_TRUE(caller) << caller.error();
  ASSERT_TRUE(*caller);
  EXPECT_EQ((*caller)->uid, nobody->pw_uid);
  EXPECT_EQ((*caller)->gid, nobody->pw_gid);
  // Each is refused before any lookup: empty, signed, non-digit, padded, the all-ones uid, and
  // more than ten digits.
  for (const char* text : {"", "-1", "1e3", " 1000", "1000\n", "4294967295", "99999999999"}) {
    EXPECT_EQ(callerFromPkexec(text).error(), "PKEXEC_UID is not a user id") << text;
  }
  // Well formed but with no account, so the user lookup fails.
  EXPECT_EQ(callerFromPkexec("3999999").error(), "the calling user 3999999 is unknown");
}

std::vector<gid_t> groups() {
  // Sized by a first call, then cut to what the second call returned.
  std::vector<gid_t> list(static_cast<std::size_t>(::getgroups(0, nullptr)));
  list.resize(static_cast<std::size_t>(::getgroups(static_cast<int>(list.size()), list.data())));
  return list;
}

TEST(CallerRightsTest, OpensWithTheCallersRightsAndTakesRootsBack) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  shell::testing::TemporaryFolder folder{"vornik-caller"};
  const auto hidden = folder / "root-only";
  stdfs::create_directory(hidden);
  // Only root can search this folder, so for nobody every path under it fails at the folder
  // itself.
  stdfs::permissions(hidden, stdfs::perms::owner_all);
  shell::testing::writeText(hidden / "package.deb", "package");
  const auto open = folder / "open";
  stdfs::create_directory(open);
  shell::testing::writeText(open / "package.deb", "package");
  for (const auto& path : {folder.path(), open}) {
    stdfs::permissions(path, stdfs::perms::owner_all | stdfs::perms::group_read |
                                 stdfs::perms::group_exec | stdfs::perms::others_read |
                                 stdfs::perms::others_exec);
  }
  // Readable by others, the class that the nobody user falls into here.
  stdfs::permissions(open / "package.deb", stdfs::perms::owner_read | stdfs::perms::owner_write |
                                               stdfs::perms::others_read);
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const CallerIds caller{nobody->pw_uid, nobody->pw_gid};
  const auto groupsBefore = groups();
  const auto groupBefore = ::getegid();

  // Whatever lies behind a folder the caller may not enter, the caller learns only that.
  for (const char* name : {"package.deb", "missing", "package.deb/below"}) {
    const auto opened = openAsCaller(hidden / name, caller);
    ASSERT_FALSE(opened) << name;
    EXPECT_EQ(opened.error(), "Permission denied") << name;
  }
  EXPECT_TRUE(openAsCaller(open / "package.deb", caller));
  // Without a caller, the open runs as root, reaches the hidden file and reports the real errors.
  EXPECT_TRUE(openAsCaller(hidden / "package.deb", std::nullopt));
  EXPECT_EQ(openAsCaller(hidden / "missing", std::nullopt).error(), "No such file or directory");

  EXPECT_EQ(::geteuid(), 0u);
  EXPECT_EQ(::getegid(), groupBefore);
  EXPECT_EQ(groups(), groupsBefore);
}

}  // namespace
}  // namespace vornik::services::updater
