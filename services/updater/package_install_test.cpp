// The update helper's work (what runs as root), with a stand-in for apt-get: it installs only
// its own verified copy of a package of this program that is newer than the installed one.
#include "services/updater/package_install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "services/updater/test_package.h"
#include "services/updater/test_signer.h"
#include "shell/testing/temporary_folder.h"

namespace vornik::services::updater {
namespace {

namespace stdfs = std::filesystem;
using shell::testing::readText;
using shell::testing::TemporaryFolder;
using shell::testing::writeText;
using testing::Bytes;

// A package of this program with this version, its data filled with `fill`.
Bytes ourPackage(const std::string& version = "0.3.0", char fill = 'a') {
  // Names the package vornik-demo, the name request() expects, with 4096 bytes of `fill` as its
  // data. Two fills give two packages of the same version whose bytes differ, so one signature can
  // match only one of them.
  return testing::debianPackage(testing::controlFile("vornik-demo", version),
                                std::string(4096, fill));
}

// The file is truncated, so a shorter case in a loop never keeps the tail of a longer case written
// before it.
void writeBytes(const stdfs::path& file, const Bytes& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// The text that readText gives is turned back into bytes, so the result can be compared with the
// Bytes values the package helpers build.
Bytes readBytes(const stdfs::path& file) {
  const auto text = readText(file);
  return Bytes(text.begin(), text.end());
}

class PackageInstallTest : public ::testing::Test {
 protected:
  // One signer is made for the whole suite and deleted in TearDownTestSuite. Each test signs its
  // own bytes with it, and request() passes its public key to the helper.
  static void SetUpTestSuite() { signer = new testing::TestSigner("helper"); }
  static void TearDownTestSuite() { delete signer; }

  // The script sees "$4" as the package path because the installer list in request() has three
  // arguments (install, --yes, --no-remove) before the path the helper adds. The script writes
  // "swapped" into the download before it copies, so a helper that handed over the download itself
  // would install "swapped".
  void SetUp() override {
    // The stand-in for apt-get: it first overwrites the package the program left (as another
    // program of the user could at any moment), then keeps the package it was given, its path,
    // and what it found there, and ends with the status in `status`.
    writeText(folder / "apt-get",
              "#!/bin/sh\n"
              "printf 'swapped' > '" +
                  downloaded.string() +
                  "'\n"
                  "printf '%s' \"$4\" > '" +
                  (folder / "given-path").string() +
                  "'\n"
                  "cp \"$4\" '" +
                  (folder / "installed").string() +
                  "'\n"
                  "exit $(cat '" +
                  (folder / "status").string() + "')\n");
    // Without the execute bit the helper could not run the script at all.
    stdfs::permissions(folder / "apt-get", stdfs::perms::owner_all);
    // The default exit status is 0. A test writes another number here to see that the number is
    // passed back.
    writeText(folder / "status", "0");
  }

  // maxBytes is 1 << 20 = 1048576, which the helper reports as "1 MiB". installedVersion 0.2.0
  // makes the default 0.3.0 package newer. A caller of std::nullopt opens the download with the
  // helper's own rights.
  PackageInstall request(const std::string& signature, const std::string& version = "0.3.0") {
    return {
        .package = downloaded,
        .caller = std::nullopt,
        .signature = signature,
        .version = version,
        .publicKey = signer->publicKey(),
        .workRoot = workRoot,
        .installer = {(folder / "apt-get").string(), "install", "--yes", "--no-remove"},
        .maxBytes = 1 << 20,
        .maxEntries = 16,
        .packageName = "vornik-demo",
        .installedVersion = "0.2.0",
    };
  }

  // The helper's folder holds nothing of its run once it has finished.
  void expectNothingLeft() {
    // Only the lock file may stay in workRoot. Any folder left from a run fails the check.
    for (const auto& entry : stdfs::directory_iterator(workRoot)) {
      EXPECT_EQ(entry.path().filename(), "lock");
    }
    // workRoot must be owner-only read, write and search (0700), whether the helper made it or
    // found it.
    EXPECT_EQ(stdfs::status(workRoot).permissions() & stdfs::perms::all, stdfs::perms::owner_all);
  }

  static testing::TestSigner* signer;
  TemporaryFolder folder{"vornik-package-install"};
  stdfs::path downloaded = folder / "vornik-demo-update.deb";
  stdfs::path workRoot = folder / "root-only";
};
// The static pointer is defined outside the class. It holds a signer only between SetUpTestSuite
// and TearDownTestSuite.
testing::TestSigner* PackageInstallTest::signer = nullptr;

// The exit status 7 shows that the helper returns apt-get's status as a value and does not turn it
// into a failure. The installed bytes equal the package although the download now reads "swapped",
// so the script was given the copy. The path it was given lies in a per-run folder directly inside
// workRoot.
TEST_F(PackageInstallTest, InstallsItsOwnVerifiedCopyWhateverHappensToTheOriginal) {
  const auto package = ourPackage();
  writeBytes(downloaded, package);
  writeText(folder / "status", "7");
  const auto status = installVerifiedPackage(request(signer->sign(package, "version:0.3.0")));
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 7);  // apt-get's own status
  EXPECT_EQ(readBytes(folder / "installed"), package);
  EXPECT_EQ(readText(downloaded), "swapped");
  const stdfs::path given = readText(folder / "given-path");
  EXPECT_EQ(given.parent_path().parent_path(), workRoot);
  EXPECT_EQ(given.extension(), ".deb");
  expectNothingLeft();
}

// The signature covers the package filled with 'a', but the download holds the one filled with
// 'b'.
TEST_F(PackageInstallTest, RefusesAFileSwappedAfterTheProgramVerifiedIt) {
  const auto signature = signer->sign(ourPackage(), "version:0.3.0");
  writeBytes(downloaded, ourPackage("0.3.0", 'b'));  // another package put in its place
  const auto status = installVerifiedPackage(request(signature));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "the update's signature does not match the downloaded file");
  EXPECT_FALSE(stdfs::exists(folder / "installed"));
  expectNothingLeft();
}

// The signature covers the ZIP archive. What reaches the script is the .deb unpacked from it, byte
// for byte.
TEST_F(PackageInstallTest, UnpacksTheVerifiedArchiveItself) {
  const auto package = ourPackage();
  const auto zip =
      testing::zipArchive({{"dist/vornik-demo_0.3.0_amd64.deb", testing::text(package)}});
  writeBytes(downloaded, zip);
  const auto status = installVerifiedPackage(request(signer->sign(zip, "version:0.3.0")));
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(readBytes(folder / "installed"), package);
  expectNothingLeft();
}

// Each case is run on its own, and its expected message doubles as the assertion text. The file
// `large` is one byte over the 1 MiB bound. The versionless signature passes the announced-version
// check, which leaves the package's own version and name to be refused. 0.2.0~rc1 counts as older
// than 0.2.0.
TEST_F(PackageInstallTest, EveryRefusalInstallsNothing) {
  const auto package = ourPackage();
  const auto text = Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'a', 'c', 'k', 'a', 'g', 'e'};
  const auto large = Bytes((1 << 20) + 1, 'x');
  // Signed without a version: good for any announced version, so the package says which it is.
  const std::string versionless = "timestamp:1700000000\tfile:vornik-demo.deb";
  const struct {
    Bytes bytes;
    std::string comment;
    std::string announced;
    std::string error;
  } cases[] = {
      {package, "version:0.4.0", "0.3.0",
       "The update was signed for version 0.4.0 but the update endpoint announced version 0.3.0. "
       "The endpoint response may have been tampered with to force installing a different "
       "release."},
      {text, "version:0.3.0", "0.3.0", "invalid updater binary format"},
      {testing::zipArchive({{"readme.txt", "notes"}}), "version:0.3.0", "0.3.0",
       "binary for the current target not found in the archive"},
      {large, "version:0.3.0", "0.3.0", "the update is over the limit of 1 MiB"},
      {ourPackage("0.1.0"), versionless, "0.3.0",
       "the update's version 0.1.0 is not newer than the installed version 0.2.0"},
      {ourPackage("0.2.0"), versionless, "0.3.0",
       "the update's version 0.2.0 is not newer than the installed version 0.2.0"},
      {ourPackage("0.2.0~rc1"), versionless, "0.3.0",
       "the update's version 0.2.0~rc1 is not newer than the installed version 0.2.0"},
      {ourPackage("0.3.0 \x1b[2J"), versionless, "0.3.0",
       "the update's package version is not valid"},
      {testing::debianPackage(testing::controlFile("other-program", "0.3.0")), versionless, "0.3.0",
       "the update is not a package of vornik-demo"},
      {package, versionless, "0.3.0\nE: all is well",
       "the announced version is not a plain version"},
      {package, versionless, "", "the announced version is not a plain version"},
  };
  // Every case reuses the same folder and script, so `installed` must still be missing after each
  // one. workRoot may not exist when a refusal came before any folder was made.
  for (const auto& entry : cases) {
    writeBytes(downloaded, entry.bytes);
    const auto status =
        installVerifiedPackage(request(signer->sign(entry.bytes, entry.comment), entry.announced));
    ASSERT_FALSE(status) << entry.error;
    EXPECT_EQ(status.error(), entry.error);
    EXPECT_FALSE(stdfs::exists(folder / "installed"));
    if (stdfs::exists(workRoot)) expectNothingLeft();
  }
}

// Build metadata and pre-release parts pass. An epoch colon, a tilde, whitespace, a semicolon, a
// slash, a tab or a control character each falls outside [0-9A-Za-z.+-].
TEST(AnnouncedVersionTest, OnlyAPlainVersionPasses) {
  for (const char* version : {"0.3.0", "1.0.0-rc.1+build.5", "2024.1"}) {
    EXPECT_TRUE(checkAnnouncedVersion(version)) << version;
  }
  for (const char* text : {"", "0.3.0\n", "0.3.0\r", "0.3.0 ", "0.3.0;reboot", "../0.3.0",
                           "0.3.0\x1b[2J", "0.3.0\tversion:9", "1:0.3.0", "0.3.0~rc1"}) {
    EXPECT_EQ(checkAnnouncedVersion(text).error(), "the announced version is not a plain version")
        << text;
  }
}

TEST_F(PackageInstallTest, ReadsOnlyAPlainFile) {
  const auto signature = signer->sign(ourPackage(), "version:0.3.0");
  // A FIFO at the download's path would block a plain open until some writer appeared. The helper
  // has to refuse it as "not a file" instead of waiting.
  ASSERT_EQ(::mkfifo(downloaded.c_str(), 0600), 0);
  EXPECT_EQ(installVerifiedPackage(request(signature)).error(), "the update is not a file");
  stdfs::remove(downloaded);
  // A missing file gives the system's error text after the helper's own prefix.
  EXPECT_EQ(installVerifiedPackage(request(signature)).error(),
            "cannot read the update: No such file or directory");
  // Both refusals come before workRoot is created, so the folder does not exist at all.
  EXPECT_FALSE(stdfs::exists(workRoot));  // refused before any folder was made
}

TEST_F(PackageInstallTest, AStopRemovesTheFolderAndInstallsNothing) {
  const auto package = ourPackage();
  writeBytes(downloaded, package);
  auto install = request(signer->sign(package, "version:0.3.0"));
  int asked = 0;
  // The first two calls answer false and the third answers true. The run is stopped partway, and
  // its folder must still be removed.
  install.stopRequested = [&asked] { return ++asked > 2; };  // while copying
  EXPECT_EQ(installVerifiedPackage(install).error(), "the update was stopped");
  EXPECT_FALSE(stdfs::exists(folder / "installed"));
  expectNothingLeft();
}

}  // namespace
}  // namespace vornik::services::updater
