/*
 * Tests how control fields are read, on raw control text through parseControlFields and on package
 * files built with the test helpers through readPackageControl. The text tests check the field
 * rules and each refusal message exactly. The file tests write each package to a temporary path
 * and check three things: the fields come out of a real package, the byte bound holds, and inputs
 * that are not packages are refused.
 */
#include "services/updater/debian_control.h"

#include <gtest/gtest.h>

#include <fstream>

#include "services/updater/test_package.h"
#include "shell/testing/temporary_folder.h"

namespace vornik::services::updater {
namespace {

TEST(DebianControlTest, ReadsTheNameAndVersionFields) {
  // The lower-case "version" line ends in CRLF and has blanks around its value, and both must be
  // trimmed. The line starting with a blank continues Description, so its "Version: 9.9.9" is not
  // read. Reading stops at the empty line, so the second Package is not a duplicate.
  const auto parsed = parseControlFields(
      "Package: vornik-demo\n"
      "Source: vornik\n"
      "version:   0.3.0-1  \r\n"  // any letter case, blanks around the value
      "Description: a test package\n"
      " Version: 9.9.9\n"  // a continued description, not a field
      "\n"
      "Package: second-paragraph\n");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->name, "vornik-demo");
  EXPECT_EQ(parsed->version, "0.3.0-1");
}

TEST(DebianControlTest, RefusesControlDataWithoutBothFieldsOnce) {
  const struct {
    const char* text;
    const char* error;
  } rows[] = {
      {"Version: 0.3.0\n", "the update's control data names no Package"},
      {"Package: vornik-demo\n", "the update's control data names no Version"},
      {"Package: vornik-demo\nVersion:\n", "the update's control data names no Version"},
      {"Package: vornik-demo\nPackage: other\nVersion: 0.3.0\n",
       "the update's control data names Package twice"},
      {"Package: vornik-demo\nVersion 0.3.0\n",
       "the update's control data has a line that is not a field"},
      {"", "the update's control data names no Package"},
  };
  // An empty value counts as no Version. The empty text names Package as missing, so Package is
  // checked before Version.
  for (const auto& [text, error] : rows) {
    const auto parsed = parseControlFields(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), error);
  }
}

class PackageControlTest : public ::testing::Test {
 protected:
  // Every call writes to the same path and truncates it, so each package replaces the one before.
  std::filesystem::path fileOf(const testing::Bytes& bytes) {
    const auto path = folder / "package.deb";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  shell::testing::TemporaryFolder folder{"vornik-control"};
};

TEST_F(PackageControlTest, ReadsTheControlFileOfARealPackage) {
  // The md5sums entry comes before the control file and must be passed over. The epoch and "~" in
  // the version come back unchanged.
  const auto package =
      testing::debianPackageOf({{"./md5sums", "0123  usr/bin/vornik-demo\n"},
                                {"./control", testing::controlFile("vornik-demo", "1:0.3.0~rc1")}});
  const auto control = readPackageControl(fileOf(package));
  ASSERT_TRUE(control) << control.error();
  EXPECT_EQ(control->name, "vornik-demo");
  EXPECT_EQ(control->version, "1:0.3.0~rc1");
}

TEST_F(PackageControlTest, ReadsNoMoreThanTheBound) {
  // A few kilobytes of compressed control data that stand for 4 MiB, in the control file
  // itself or in an entry before it.
  const auto control = testing::controlFile("vornik-demo", "0.3.0");
  // The 4 MiB of filler sits inside the control file in the first row and in the md5sums entry
  // before it in the second. A 1 MiB bound fails on both and an 8 MiB bound passes on both, so the
  // bound counts every unpacked byte read, not only the control file's.
  const testing::Bytes rows[] = {
      testing::debianPackage(control + "X-Filler: " + std::string(4 << 20, 'a') + "\n"),
      testing::debianPackageOf({{"./md5sums", std::string(4 << 20, 'a')}, {"./control", control}}),
  };
  for (const auto& package : rows) {
    EXPECT_EQ(readPackageControl(fileOf(package), 1 << 20).error(),
              "the update's control data is over the limit of 1 MiB");
    EXPECT_TRUE(readPackageControl(fileOf(package), 8 << 20));
  }
}

TEST_F(PackageControlTest, AnythingElseIsAnError) {
  // A zip is not an ar archive, so the libarchive error comes back behind a fixed prefix.
  const auto zip = readPackageControl(fileOf(testing::zipArchive({{"a.txt", "x"}})));
  EXPECT_TRUE(zip.error().starts_with("cannot read the update's package: ")) << zip.error();
  // An ar archive without a control member, and a control archive without ./control, both give the
  // same error.
  const auto withoutControl = testing::arArchive(
      {{"debian-binary", "2.0\n"}, {"data.tar.gz", testing::text(testing::tarGz({}))}});
  EXPECT_EQ(readPackageControl(fileOf(withoutControl)).error(),
            "the update's package has no control data");
  const auto emptyControl = testing::debianPackageOf({{"./md5sums", ""}});
  EXPECT_EQ(readPackageControl(fileOf(emptyControl)).error(),
            "the update's package has no control data");
}

}  // namespace
}  // namespace vornik::services::updater
