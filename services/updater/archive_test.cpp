/*
 * Tests the update archive code against ZIP archives built in memory. zipOf writes each Entry with
 * libarchive, and the fixture saves the bytes as update.zip beside an empty unpack folder. The
 * cases check that looking (firstEntryWithExtension) and unpacking agree, that refused archives
 * leave nothing outside the folder, and that broken data fails as a read error. They also check
 * that the byte, entry and stop limits hold on disk.
 */
#include "services/updater/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "shell/testing/temporary_folder.h"

namespace vornik::services::updater {
namespace {

namespace stdfs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A type of 0 makes a hard link: the entry is written as a regular file with no data, and its link
// names the source.
struct Entry {
  Entry(std::string p, std::string c, unsigned t = AE_IFREG, std::string l = {})
      : path(std::move(p)), content(std::move(c)), type(t), link(std::move(l)) {}
  std::string path;
  std::string content;
  unsigned type;
  std::string link;  // symlink target, or hard-link source when type is 0
};

// A ZIP archive made in memory with libarchive.
Bytes zipOf(const std::vector<Entry>& entries) {
  // The whole archive is written into this 1 MiB buffer. `used` ends up as the archive's length,
  // and the buffer is cut to it.
  Bytes buffer(1 << 20);
  std::size_t used = 0;
  archive* writer = archive_write_new();
  archive_write_set_format_zip(writer);
  archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    if (e.type == 0) {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_hardlink(entry, e.link.c_str());
      archive_entry_set_size(entry, 0);
    } else {
      archive_entry_set_filetype(entry, e.type);
      if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.link.c_str());
      archive_entry_set_size(entry,
                             e.type == AE_IFREG ? static_cast<la_int64_t>(e.content.size()) : 0);
    }
    archive_entry_set_perm(entry, 0644);
    archive_write_header(writer, entry);
    // Only regular files carry data. Folders, symlinks and hard links are headers alone.
    if (e.type == AE_IFREG) archive_write_data(writer, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  buffer.resize(used);
  return buffer;
}

class ArchiveTest : public ::testing::Test {
 protected:
  // unpackZip requires the folder to exist, so each test creates it first.
  void SetUp() override { stdfs::create_directories(folder); }
  // The bytes as an archive file beside the unpacking folder.
  stdfs::path fileOf(const Bytes& bytes) {
    // Each call overwrites the same file, so a test can save several archives in turn.
    const auto path = root / "update.zip";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  shell::testing::TemporaryFolder root{"vornik-archive"};
  stdfs::path folder = root / "unpack";
  // A one-element array, which converts to the span the functions take.
  const std::string kDeb[1] = {".deb"};
  // A 1 MiB byte limit and 16 entries, which leaves room for the good cases.
  const UnpackLimits kRoomy{1 << 20, 16};
};

TEST_F(ArchiveTest, UnpacksFilesAndFindsTheFirstPackage) {
  const auto zip = zipOf({{"notes.txt", "hello"},
                          {"dist/", "", AE_IFDIR},
                          {"dist/vornik-demo_0.3.0_amd64.DEB", "first"},
                          {"dist/other.deb", "second"}});
  // The upper-case .DEB comes first in archive order and matches despite its case, ahead of
  // other.deb.
  EXPECT_EQ(firstEntryWithExtension(fileOf(zip), kDeb).value(), "dist/vornik-demo_0.3.0_amd64.DEB");
  EXPECT_TRUE(stdfs::is_empty(folder));  // looking unpacks nothing
  auto files = unpackZip(fileOf(zip), folder, kRoomy);
  ASSERT_TRUE(files) << files.error();
  // Three files: the dist folder is created but not reported.
  ASSERT_EQ(files->size(), 3u);
  auto found = firstWithExtension(*files, kDeb);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, folder / "dist/vornik-demo_0.3.0_amd64.DEB");
  std::ifstream in(*found);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "first");
  // The archive's 0644 has been replaced with owner read and write only.
  EXPECT_EQ(stdfs::status(*found).permissions() & stdfs::perms::all,
            stdfs::perms::owner_read | stdfs::perms::owner_write);

  const std::string kWindows[] = {".exe", ".msi"};
  // Neither the search over unpacked files nor the search over archive entries finds an extension
  // that no entry has, and both report the same message.
  EXPECT_EQ(firstWithExtension(*files, kWindows).error(),
            "binary for the current target not found in the archive");
  EXPECT_EQ(firstEntryWithExtension(fileOf(zip), kWindows).error(),
            "binary for the current target not found in the archive");
}

TEST_F(ArchiveTest, NothingLandsOutsideTheFolder) {
  const struct {
    std::vector<Entry> entries;
    const char* error;
  } cases[] = {
      {{{"../escape.deb", "x"}},
       "the update archive holds a path that leaves the folder: ../escape.deb"},
      {{{"ok/../../escape.deb", "x"}},
       "the update archive holds a path that leaves the folder: ok/../../escape.deb"},
      {{{"/tmp/absolute.deb", "x"}},
       "the update archive holds an absolute path: /tmp/absolute.deb"},
      {{{"link.deb", "", AE_IFLNK, "/etc/passwd"}}, "the update archive holds a link: link.deb"},
      // The reader turns Windows separators into "/" first.
      {{{"..\\escape.deb", "x"}},
       "the update archive holds a path that leaves the folder: ../escape.deb"},
  };
  for (const auto& [entries, error] : cases) {
    // Also when the bad entry follows a good package: looking refuses it as unpacking does.
    auto withPackage = entries;
    withPackage.insert(withPackage.begin(), Entry("good.deb", "x"));
    EXPECT_EQ(firstEntryWithExtension(fileOf(zipOf(withPackage)), kDeb).error(), error);
    const auto files = unpackZip(fileOf(zipOf(entries)), folder, kRoomy);
    ASSERT_FALSE(files) << error;
    EXPECT_EQ(files.error(), error);
  }
  EXPECT_FALSE(stdfs::exists(root / "escape.deb"));
  EXPECT_FALSE(stdfs::exists("/tmp/absolute.deb"));
  EXPECT_FALSE(stdfs::exists(folder / "link.deb"));
}

TEST_F(ArchiveTest, ABrokenArchiveIsAnError) {
  Bytes junk = {'P', 'K', 3, 4, 1, 2, 3};
  const auto files = unpackZip(fileOf(junk), folder, kRoomy);
  ASSERT_FALSE(files);
  EXPECT_TRUE(files.error().starts_with("cannot read the update archive: ")) << files.error();
  const auto found = firstEntryWithExtension(fileOf(junk), kDeb);
  ASSERT_FALSE(found);
  EXPECT_TRUE(found.error().starts_with("cannot read the update archive: ")) << found.error();
}

// Bytes written, not sizes claimed, count; so do entries, and a stop is answered between blocks.
TEST_F(ArchiveTest, UnpacksNoMoreThanItsLimits) {
  // Builds the over-limit rows. One row has three mebibytes in one file, and another has two 600
  // KiB files that pass alone but not together. The stop row is stopped before its first entry,
  // because the stop question is asked at the top of the loop.
  const std::string mebibyte(1 << 20, '\0');
  const struct {
    std::vector<Entry> entries;
    UnpackLimits limits;
    std::string error;
  } rows[] = {
      {{{"filler.bin", mebibyte + mebibyte + mebibyte}},
       {1 << 20, 16},
       "the update archive unpacks to more than 1 MiB"},
      {{{"a.bin", mebibyte.substr(0, 600 << 10)}, {"b.bin", mebibyte.substr(0, 600 << 10)}},
       {1 << 20, 16},
       "the update archive unpacks to more than 1 MiB"},
      {{{"1", ""}, {"2", ""}, {"3", ""}, {"4", ""}, {"5.deb", "x"}},
       {1 << 20, 4},
       "the update archive holds more than 4 entries"},
      {{{"filler.bin", mebibyte}, {"vornik-demo.deb", "x"}},
       {1 << 20, 16, [] { return true; }},
       "the update was stopped"},
  };
  for (const auto& [entries, limits, error] : rows) {
    const auto files = unpackZip(fileOf(zipOf(entries)), folder, limits);
    ASSERT_FALSE(files) << error;
    EXPECT_EQ(files.error(), error);
    // On disk (a file may be left at its claimed size, as a hole): at most the bound, give or
    // take the file system's blocks.
    std::uintmax_t written = 0;
    for (const auto& file : stdfs::recursive_directory_iterator(folder)) {
      struct stat status {};
      if (file.is_regular_file() && ::stat(file.path().c_str(), &status) == 0) {
        written += static_cast<std::uintmax_t>(status.st_blocks) * 512;
      }
    }
    // The 16 KiB of slack allows for the file system's block rounding.
    EXPECT_LE(written, limits.maxBytes + (16 << 10)) << error;
    // The folder is emptied between rows, so each row's count starts from zero.
    stdfs::remove_all(folder);
    stdfs::create_directories(folder);
  }
}

TEST_F(ArchiveTest, LookingCountsEntriesToo) {
  std::vector<Entry> entries;
  // 33 notes plus the package make 34 entries, over the looking cap of 32 that the message names.
  // Removing two leaves 32, which passes.
  for (int i = 0; i < 33; ++i) entries.emplace_back("notes-" + std::to_string(i) + ".txt", "x");
  entries.emplace_back("vornik-demo.deb", "x");
  EXPECT_EQ(firstEntryWithExtension(fileOf(zipOf(entries)), kDeb).error(),
            "the update archive holds more than 32 entries");
  entries.erase(entries.begin(), entries.begin() + 2);
  EXPECT_EQ(firstEntryWithExtension(fileOf(zipOf(entries)), kDeb).value(), "vornik-demo.deb");
}

}  // namespace
}  // namespace vornik::services::updater
