// The update helper's work (what runs as root), with a stand-in for apt-get: it installs only
// its own verified copy of the package.
#include "services/updater/package_install.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "services/updater/test_signer.h"
#include "shell/testing/temporary_folder.h"

namespace vornik::services::updater {
namespace {

namespace stdfs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using shell::testing::readText;
using shell::testing::TemporaryFolder;
using shell::testing::writeText;

// Bytes that read as a Debian package: an `ar` archive whose first member is debian-binary.
Bytes packageBytes(char fill) {
  const std::string header =
      "!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n";
  Bytes bytes(4096, static_cast<std::uint8_t>(fill));
  std::copy(header.begin(), header.end(), bytes.begin());
  return bytes;
}

Bytes zipHolding(const std::string& name, const Bytes& content) {
  Bytes buffer(1 << 20);
  std::size_t used = 0;
  archive* writer = archive_write_new();
  archive_write_set_format_zip(writer);
  archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, name.c_str());
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0644);
  archive_entry_set_size(entry, static_cast<la_int64_t>(content.size()));
  archive_write_header(writer, entry);
  archive_write_data(writer, content.data(), content.size());
  archive_entry_free(entry);
  archive_write_close(writer);
  archive_write_free(writer);
  buffer.resize(used);
  return buffer;
}

void writeBytes(const stdfs::path& file, const Bytes& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

Bytes readBytes(const stdfs::path& file) {
  const auto text = readText(file);
  return Bytes(text.begin(), text.end());
}

class PackageInstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { signer = new testing::TestSigner("helper"); }
  static void TearDownTestSuite() { delete signer; }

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
    stdfs::permissions(folder / "apt-get", stdfs::perms::owner_all);
    writeText(folder / "status", "0");
  }

  PackageInstall request(const std::string& signature, const std::string& version = "0.3.0") {
    return {downloaded, signature,
            version,    signer->publicKey(),
            workRoot,   {(folder / "apt-get").string(), "install", "--yes", "--no-remove"},
            1 << 20};
  }

  // The helper's folder holds nothing once it has finished.
  void expectNothingLeft() {
    EXPECT_TRUE(stdfs::is_empty(workRoot));
    EXPECT_EQ(stdfs::status(workRoot).permissions() & stdfs::perms::all, stdfs::perms::owner_all);
  }

  static testing::TestSigner* signer;
  TemporaryFolder folder{"vornik-package-install"};
  stdfs::path downloaded = folder / "vornik-demo-update.deb";
  stdfs::path workRoot = folder / "root-only";
};
testing::TestSigner* PackageInstallTest::signer = nullptr;

TEST_F(PackageInstallTest, InstallsItsOwnVerifiedCopyWhateverHappensToTheOriginal) {
  const auto package = packageBytes('a');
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

TEST_F(PackageInstallTest, RefusesAFileSwappedAfterTheProgramVerifiedIt) {
  const auto package = packageBytes('a');
  const auto signature = signer->sign(package, "version:0.3.0");
  writeBytes(downloaded, packageBytes('b'));  // another package put in its place
  const auto status = installVerifiedPackage(request(signature));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "the update's signature does not match the downloaded file");
  EXPECT_FALSE(stdfs::exists(folder / "installed"));
  expectNothingLeft();
}

TEST_F(PackageInstallTest, UnpacksTheVerifiedArchiveItself) {
  const auto package = packageBytes('z');
  const auto zip = zipHolding("dist/vornik-demo_0.3.0_amd64.deb", package);
  writeBytes(downloaded, zip);
  const auto status = installVerifiedPackage(request(signer->sign(zip, "version:0.3.0")));
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(readBytes(folder / "installed"), package);
  expectNothingLeft();
}

TEST_F(PackageInstallTest, EveryRefusalInstallsNothing) {
  const auto package = packageBytes('a');
  const auto text = Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'a', 'c', 'k', 'a', 'g', 'e'};
  const auto large = Bytes((1 << 20) + 1, 'x');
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
      {zipHolding("readme.txt", text), "version:0.3.0", "0.3.0",
       "binary for the current target not found in the archive"},
      {large, "version:0.3.0", "0.3.0", "the update is over the limit of 1 MiB"},
  };
  for (const auto& entry : cases) {
    writeBytes(downloaded, entry.bytes);
    const auto status =
        installVerifiedPackage(request(signer->sign(entry.bytes, entry.comment), entry.announced));
    ASSERT_FALSE(status) << entry.error;
    EXPECT_EQ(status.error(), entry.error);
    EXPECT_FALSE(stdfs::exists(folder / "installed"));
    expectNothingLeft();
  }
}

TEST_F(PackageInstallTest, ReadsOnlyAPlainFileAndWorksOnlyInAPrivateFolder) {
  const auto package = packageBytes('a');
  const auto signature = signer->sign(package, "version:0.3.0");
  ASSERT_EQ(::mkfifo(downloaded.c_str(), 0600), 0);
  EXPECT_EQ(installVerifiedPackage(request(signature)).error(),
            "the update " + downloaded.string() + " is not a file");
  stdfs::remove(downloaded);
  writeBytes(downloaded, package);

  stdfs::create_directory(workRoot);
  stdfs::permissions(workRoot, stdfs::perms::all);
  EXPECT_EQ(installVerifiedPackage(request(signature)).error(),
            "the update folder " + workRoot.string() + " is not private");
  stdfs::remove(workRoot);
  stdfs::create_directory_symlink(folder.path(), workRoot);
  EXPECT_EQ(installVerifiedPackage(request(signature)).error(),
            "the update folder " + workRoot.string() + " is not private");
  EXPECT_FALSE(stdfs::exists(folder / "installed"));
}

}  // namespace
}  // namespace vornik::services::updater
