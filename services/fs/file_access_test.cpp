#include "services/fs/file_access.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include "services/fs/test_folder.h"

namespace vornik::services::fs {
namespace {

namespace stdfs = std::filesystem;
using testing::readText;
using testing::TestFolder;
using testing::writeText;

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

WriteOptions writeOptions(void (*set)(WriteOptions&)) {
  WriteOptions options;
  set(options);
  return options;
}

OpenOptions writeHandle(bool truncate) {
  OpenOptions options;
  options.read = false;
  options.write = true;
  options.truncate = truncate;
  return options;
}

ScopedPath scoped(const stdfs::path& path) {
  return ScopedPath{path.string(), path.parent_path(), path.filename()};
}

std::vector<std::string> namesIn(const stdfs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : stdfs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

const std::string kOpenFailure = "failed to open file at path: ";
const std::string kWriteFailure = "failed to write bytes to file at path: ";

TEST(WriteWholeFile, CreatesTheFileThenCutsItToTheNewContent) {
  TestFolder folder;
  const auto path = folder / "sheet.pdf";
  ASSERT_TRUE(writeWholeFile(scoped(path), bytes("%PDF-1.3 a longer first sheet"), {}));
  EXPECT_EQ(readText(path), "%PDF-1.3 a longer first sheet");
  ASSERT_TRUE(writeWholeFile(scoped(path), bytes("%PDF short"), {}));
  EXPECT_EQ(readText(path), "%PDF short");
  ASSERT_TRUE(writeWholeFile(scoped(path), {}, {}));
  EXPECT_EQ(stdfs::file_size(path), 0u);
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"sheet.pdf"});
}

TEST(WriteWholeFile, KeepsThePermissionsOfTheFileItReplaces) {
  TestFolder folder;
  const auto path = folder / "sheet.pdf";
  writeText(path, "old");
  stdfs::permissions(
      path, stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read);
  ASSERT_TRUE(writeWholeFile(scoped(path), bytes("new"), {}));
  EXPECT_EQ(stdfs::status(path).permissions() & stdfs::perms::all,
            stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read);
}

TEST(WriteWholeFile, ReplacesALinkAtTheNameInsteadOfWritingThroughIt) {
  TestFolder folder;
  const auto victim = folder / "victim.txt";
  writeText(victim, "precious");
  const auto path = folder / "sheet.pdf";
  stdfs::create_symlink(victim, path);
  ASSERT_TRUE(writeWholeFile(scoped(path), bytes("pdf"), {}));
  EXPECT_EQ(readText(victim), "precious");
  EXPECT_TRUE(stdfs::is_regular_file(stdfs::symlink_status(path)));
  EXPECT_EQ(readText(path), "pdf");
}

TEST(WriteWholeFile, NeverFollowsALinkOnTheWayToTheFolder) {
  TestFolder folder;
  stdfs::create_directory(folder / "real");
  stdfs::create_directory_symlink(folder / "real", folder / "link");
  const auto path = folder / "link" / "sheet.pdf";
  const auto written = writeWholeFile(scoped(path), bytes("pdf"), {});
  ASSERT_FALSE(written);
  // The system reports a refused link as "Not a directory" or as a loop, by platform.
  EXPECT_TRUE(written.error().starts_with(kOpenFailure + path.string() + " with error: "))
      << written.error();
  EXPECT_TRUE(stdfs::is_empty(folder / "real"));
}

TEST(WriteWholeFile, ReportsWhyTheFileCannotBeOpened) {
  TestFolder folder;
  // Tests may run as root, whom permission bits do not stop: a folder that is really a
  // regular file refuses the write for everyone.
  writeText(folder / "plain.txt", "");
  stdfs::create_directory(folder / "sheet.pdf");
  const struct {
    stdfs::path path;
    WriteOptions options;
    std::string reason;
  } cases[] = {
      {folder / "plain.txt" / "sheet.pdf", {}, "Not a directory"},
      {folder / "missing" / "sheet.pdf", {}, "No such file or directory"},
      {folder / "sheet.pdf", {}, "Is a directory"},
      {folder / "plain.txt", writeOptions([](WriteOptions& o) { o.createNew = true; }),
       "File exists"},
      {folder / "new.pdf", writeOptions([](WriteOptions& o) { o.create = false; }),
       "No such file or directory"},
  };
  for (const auto& entry : cases) {
    const auto written = writeWholeFile(scoped(entry.path), bytes("pdf"), entry.options);
    ASSERT_FALSE(written) << entry.path;
    EXPECT_EQ(written.error(), kOpenFailure + entry.path.string() + " with error: " + entry.reason);
  }
  EXPECT_EQ(readText(folder / "plain.txt"), "");
}

TEST(WriteWholeFile, ReportsAFolderThatRefusesWriting) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  TestFolder folder;
  stdfs::create_directory(folder / "locked");
  stdfs::permissions(folder / "locked", stdfs::perms::owner_read | stdfs::perms::owner_exec);
  const auto path = folder / "locked" / "sheet.pdf";
  const auto written = writeWholeFile(scoped(path), bytes("pdf"), {});
  stdfs::permissions(folder / "locked", stdfs::perms::owner_all);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), kOpenFailure + path.string() + " with error: Permission denied");
}

// Caps the size of files this process may write, so a write fails part-way as on a full disk.
class FileSizeCap {
 public:
  explicit FileSizeCap(rlim_t bytes) {
    previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit capped = previous_;
    capped.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &capped);
  }
  ~FileSizeCap() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousSignal_);
  }

 private:
  rlimit previous_{};
  void (*previousSignal_)(int) = nullptr;
};

TEST(WriteWholeFile, AFailedWriteLeavesTheCompleteOldFileAndNoLeftovers) {
  TestFolder folder;
  const auto path = folder / "sheet.pdf";
  writeText(path, "the complete earlier sheet");
  const std::string big(64 * 1024, 'x');
  Result<void> written;
  {
    FileSizeCap cap(4096);
    written = writeWholeFile(scoped(path), bytes(big), {});
  }
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), kWriteFailure + path.string() + " with error: File too large");
  EXPECT_EQ(readText(path), "the complete earlier sheet");
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"sheet.pdf"});
}

TEST(WriteWholeFile, AppendsAndTakesBackAFailedAppend) {
  TestFolder folder;
  const auto path = folder / "log.txt";
  writeText(path, "one ");
  ASSERT_TRUE(writeWholeFile(scoped(path), bytes("two"),
                             writeOptions([](WriteOptions& o) { o.append = true; })));
  EXPECT_EQ(readText(path), "one two");
  Result<void> written;
  {
    FileSizeCap cap(4096);
    written = writeWholeFile(scoped(path), bytes(std::string(8192, 'x')),
                             writeOptions([](WriteOptions& o) { o.append = true; }));
  }
  ASSERT_FALSE(written);
  EXPECT_EQ(readText(path), "one two");
}

TEST(OpenFile, WritesThroughAHandle) {
  TestFolder folder;
  const auto path = folder / "sheet.pdf";
  writeText(path, "an older and longer content");
  auto file = openFile(scoped(path), writeHandle(true));
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ((*file)->write(bytes("first ")).value(), 6u);
  EXPECT_EQ((*file)->write(bytes("second")).value(), 6u);
  file.value().reset();
  EXPECT_EQ(readText(path), "first second");
}

TEST(OpenFile, RefusesALinkAtTheName) {
  TestFolder folder;
  writeText(folder / "victim.txt", "precious");
  stdfs::create_symlink(folder / "victim.txt", folder / "sheet.pdf");
  const auto file = openFile(scoped(folder / "sheet.pdf"), writeHandle(false));
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), kOpenFailure + (folder / "sheet.pdf").string() +
                              " with error: Too many levels of symbolic links");
}

}  // namespace
}  // namespace vornik::services::fs
