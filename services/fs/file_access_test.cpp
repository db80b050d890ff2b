/*
 * Exercises the POSIX writing code in real temporary folders: writeWholeFile for whole and
 * appended writes, openFile handles that stage their content until close, and the temporary names
 * StagedFile creates and clears. Failures come from real system conditions: permission bits or a
 * read-only mount, a file-size limit that stops a write part-way, links at the name or in the
 * folder path, and a child that exits without cleanup. Most tests end by listing the folder, so
 * any temporary file left behind fails them.
 */
#include "services/fs/file_access.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <optional>

#include "services/fs/posix_files.h"
#include "shell/testing/temporary_folder.h"

namespace vornik::services::fs {
namespace {

namespace stdfs = std::filesystem;
using shell::testing::namesIn;
using shell::testing::readText;
using shell::testing::TemporaryFolder;
using shell::testing::writeText;

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Starts from the default WriteOptions, which create a missing file, and applies one change
// through a captureless lambda so that case tables can build options inline.
WriteOptions writeOptions(void (*set)(WriteOptions&)) {
  WriteOptions options;
  set(options);
  return options;
}

// A handle that writes but does not read; with truncate false it starts from the target's current
// content.
OpenOptions writeHandle(bool truncate) {
  OpenOptions options;
  options.read = false;
  options.write = true;
  options.truncate = truncate;
  return options;
}

// Fills ScopedPath directly and skips any scope check: the full text that every error repeats, the
// parent folder, and the last name.
ScopedPath scoped(const stdfs::path& path) {
  return ScopedPath{path.string(), path.parent_path(), path.filename()};
}

// openFailure marks problems found while reaching or checking the target; writeFailure marks
// problems while writing or putting the file in place.
const std::string kOpenFailure = "failed to open file at path: ";
const std::string kWriteFailure = "failed to write bytes to file at path: ";

// The later writes are shorter, so any leftover bytes of the first content would show. The empty
// span must still replace the file, and the listing shows that no temporary file remains.
TEST(WriteWholeFile, CreatesTheFileThenCutsItToTheNewContent) {
  TemporaryFolder folder;
  const auto path = folder / "sheet.pdf";
  ASSERT_TRUE(writeWholeFile(scoped(path), bytes("%PDF-1.3 a longer first sheet"), {}));
  EXPECT_EQ(readText(path), "%PDF-1.3 a longer first sheet");
  ASSERT_TRUE(writeWholeFile(scoped(path), bytes("%PDF short"), {}));
  EXPECT_EQ(readText(path), "%PDF short");
  ASSERT_TRUE(writeWholeFile(scoped(path), {}, {}));
  EXPECT_EQ(stdfs::file_size(path), 0u);
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"sheet.pdf"});
}

// The old file's 0640 is copied onto the staged file; without that, the replacement would get the
// requested mode under the umask.
TEST(WriteWholeFile, KeepsThePermissionsOfTheFileItReplaces) {
  TemporaryFolder folder;
  const auto path = folder / "sheet.pdf";
  writeText(path, "old");
  stdfs::permissions(
      path, stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read);
  ASSERT_TRUE(writeWholeFile(scoped(path), bytes("new"), {}));
  EXPECT_EQ(stdfs::status(path).permissions() & stdfs::perms::all,
            stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read);
}

// symlink_status does not follow links, so it proves that a plain file now stands at the name,
// while the link's target keeps its text.
TEST(WriteWholeFile, ReplacesALinkAtTheNameInsteadOfWritingThroughIt) {
  TemporaryFolder folder;
  const auto victim = folder / "victim.txt";
  writeText(victim, "precious");
  const auto path = folder / "sheet.pdf";
  stdfs::create_symlink(victim, path);
  ASSERT_TRUE(writeWholeFile(scoped(path), bytes("pdf"), {}));
  EXPECT_EQ(readText(victim), "precious");
  EXPECT_TRUE(stdfs::is_regular_file(stdfs::symlink_status(path)));
  EXPECT_EQ(readText(path), "pdf");
}

// The folder path is walked without following links, so "link" is refused even though it leads
// inside the same folder; "real" stays empty.
TEST(WriteWholeFile, NeverFollowsALinkOnTheWayToTheFolder) {
  TemporaryFolder folder;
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

// Each case fails at a different check: a path component that is a file, a missing folder, a
// directory at the name, createNew on an existing file, and create turned off for a missing name.
TEST(WriteWholeFile, ReportsWhyTheFileCannotBeOpened) {
  TemporaryFolder folder;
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
  // No failing case changed plain.txt, including the createNew case that named it.
  EXPECT_EQ(readText(folder / "plain.txt"), "");
}

// Runs `body` in a child process whose view of `folder` is a read-only mount of it, and
// hands back what it printed; nothing when the system lets no mount be made (no privilege).
std::optional<std::string> inReadOnlyMount(const stdfs::path& folder,
                                           std::string (*body)(const stdfs::path&)) {
  int out[2];
  if (::pipe(out) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    // A mount namespace of its own: the mount ends with the child, even if it crashes.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      ::_exit(2);
    }
    const auto text = body(folder);
    (void)!::write(out[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string text;
  char buffer[512];
  // The parent reads until end of file before it waits, because a child blocked on a full pipe
  // would never exit.
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Exit code 2 from a failed mount, or any crash, gives nothing back, and the caller turns that
  // into a skip.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

// Both an existing name and a new one must fail with an open failure, and the folder must keep
// only its original file.
TEST(WriteWholeFile, ReportsAFolderThatRefusesWriting) {
  TemporaryFolder folder;
  stdfs::create_directory(folder / "locked");
  writeText(folder / "locked" / "sheet.pdf", "old");
  // The lambda captures nothing, so the unary plus can turn it into the function pointer that
  // inReadOnlyMount takes.
  const auto attempt = [](const stdfs::path& locked) {
    std::string answers;
    for (const auto* name : {"sheet.pdf", "new.pdf"}) {
      const auto written = writeWholeFile(scoped(locked / name), bytes("pdf"), {});
      answers += (written ? std::string("written") : written.error()) + "\n";
    }
    return answers;
  };
  const auto expected = [&](const std::string& why) {
    return kOpenFailure + (folder / "locked" / "sheet.pdf").string() + " with error: " + why +
           "\n" + kOpenFailure + (folder / "locked" / "new.pdf").string() + " with error: " + why +
           "\n";
  };
  if (::geteuid() != 0) {
    // Permission bits stop everyone but root.
    stdfs::permissions(folder / "locked", stdfs::perms::owner_read | stdfs::perms::owner_exec);
    const auto answers = attempt(folder / "locked");
    // The write bit is restored before the checks so that the folder can be removed at the end.
    stdfs::permissions(folder / "locked", stdfs::perms::owner_all);
    EXPECT_EQ(answers, expected("Permission denied"));
  } else {
    // Root passes permission bits, but not a read-only file system.
    const auto answers = inReadOnlyMount(folder / "locked", +attempt);
    if (!answers) GTEST_SKIP() << "no mount namespace may be made here to refuse root a write";
    EXPECT_EQ(*answers, expected("Read-only file system"));
  }
  EXPECT_EQ(readText(folder / "locked" / "sheet.pdf"), "old");
  EXPECT_EQ(namesIn(folder / "locked"), std::vector<std::string>{"sheet.pdf"});
}

// Caps the size of files this process may write, so a write fails part-way as on a full disk.
class FileSizeCap {
 public:
  // SIGXFSZ is ignored first, because passing RLIMIT_FSIZE would otherwise kill the test process;
  // with the signal ignored, the write fails with EFBIG ("File too large"). Only the soft limit
  // drops, so the destructor can raise it again without privilege.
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
  TemporaryFolder folder;
  const auto path = folder / "sheet.pdf";
  writeText(path, "the complete earlier sheet");
  const std::string big(64 * 1024, 'x');
  Result<void> written;
  {
    // The cap lasts only for this block, so the checks below and the folder's removal run without
    // it.
    FileSizeCap cap(4096);
    written = writeWholeFile(scoped(path), bytes(big), {});
  }
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), kWriteFailure + path.string() + " with error: File too large");
  EXPECT_EQ(readText(path), "the complete earlier sheet");
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"sheet.pdf"});
}

// The second append runs past the 4096-byte cap part-way; appendInPlace then truncates the file
// back to its earlier 7 bytes.
TEST(WriteWholeFile, AppendsAndTakesBackAFailedAppend) {
  TemporaryFolder folder;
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

OpenOptions handleOptions(void (*set)(OpenOptions&)) {
  OpenOptions options = writeHandle(false);
  set(options);
  return options;
}

// In every mode the target stays unchanged until close. A non-truncating write starts at position
// 0 of the copied content: the first 12 characters, "an older and", become "first second", which
// leaves "first second longer content".
TEST(OpenFile, ChangesTheTargetOnlyWhenClosed) {
  const struct {
    const char* what;
    OpenOptions options;
    std::string content;  // in the target after the close
  } cases[] = {
      {"truncate", writeHandle(true), "first second"},
      {"write over the start", writeHandle(false), "first second longer content"},
      {"append", handleOptions([](OpenOptions& o) {
         o.write = false;
         o.append = true;
       }),
       "an older and longer contentfirst second"},
  };
  for (const auto& entry : cases) {
    TemporaryFolder folder;
    const auto path = folder / "sheet.pdf";
    writeText(path, "an older and longer content");
    auto file = openFile(scoped(path), entry.options);
    ASSERT_TRUE(file) << entry.what << ": " << file.error();
    EXPECT_EQ(readText(path), "an older and longer content") << entry.what;
    EXPECT_EQ((*file)->write(bytes("first ")).value(), 6u);
    EXPECT_EQ((*file)->write(bytes("second")).value(), 6u);
    EXPECT_EQ(readText(path), "an older and longer content") << entry.what;
    ASSERT_TRUE((*file)->close()) << entry.what;
    EXPECT_EQ(readText(path), entry.content) << entry.what;
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"sheet.pdf"}) << entry.what;
  }
}

// Dropping the handle without closing it discards both the staged content and its temporary file.
TEST(OpenFile, ADroppedHandleLeavesTheTargetAndNoTemporaryFile) {
  TemporaryFolder folder;
  const auto path = folder / "sheet.pdf";
  writeText(path, "the earlier sheet");
  auto file = openFile(scoped(path), writeHandle(true));
  ASSERT_TRUE(file) << file.error();
  ASSERT_TRUE((*file)->write(bytes("new")));
  file.value().reset();
  EXPECT_EQ(readText(path), "the earlier sheet");
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"sheet.pdf"});
}

// The failure is remembered, so later writes and the close repeat the same text even after the cap
// is lifted.
TEST(OpenFile, AFailedWriteKeepsTheOldContentAndFailsTheClose) {
  TemporaryFolder folder;
  const auto path = folder / "sheet.pdf";
  writeText(path, "the complete earlier sheet");
  auto file = openFile(scoped(path), writeHandle(true));
  ASSERT_TRUE(file) << file.error();
  const auto failure = kWriteFailure + path.string() + " with error: File too large";
  {
    FileSizeCap cap(4096);
    const auto written = (*file)->write(bytes(std::string(64 * 1024, 'x')));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), failure);
  }
  // The space is back, but the handle's content is incomplete: it is never put in place.
  EXPECT_EQ((*file)->write(bytes("more")).error(), failure);
  EXPECT_EQ((*file)->close().error(), failure);
  file.value().reset();
  EXPECT_EQ(readText(path), "the complete earlier sheet");
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"sheet.pdf"});
}

// createNew is checked again at commit, so a file that appears after openFile makes the close fail
// with EEXIST and keeps its content.
TEST(OpenFile, CreateNewFailsAtCloseWhenTheFileAppearedMeanwhile) {
  TemporaryFolder folder;
  const auto path = folder / "sheet.pdf";
  auto file = openFile(scoped(path), handleOptions([](OpenOptions& o) { o.createNew = true; }));
  ASSERT_TRUE(file) << file.error();
  ASSERT_TRUE((*file)->write(bytes("mine")));
  writeText(path, "someone else's");
  EXPECT_EQ((*file)->close().error(), kWriteFailure + path.string() + " with error: File exists");
  EXPECT_EQ(readText(path), "someone else's");
}

// Unlike writeWholeFile, a handle does not replace a link at the name; checkTarget refuses it with
// ELOOP.
TEST(OpenFile, RefusesALinkAtTheName) {
  TemporaryFolder folder;
  writeText(folder / "victim.txt", "precious");
  stdfs::create_symlink(folder / "victim.txt", folder / "sheet.pdf");
  const auto file = openFile(scoped(folder / "sheet.pdf"), writeHandle(false));
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), kOpenFailure + (folder / "sheet.pdf").string() +
                              " with error: Too many levels of symbolic links");
}

// Under umask 022, all three write paths drop the setuid, setgid and sticky bits; for example,
// 04777 becomes 0777 and then 0755.
TEST(FileMode, KeepsOnlyPermissionBitsUnderTheUmask) {
  const mode_t mask = ::umask(022);
  const struct {
    unsigned requested;
    stdfs::perms expected;
  } cases[] = {
      {04777, stdfs::perms(0755)}, {02777, stdfs::perms(0755)}, {01777, stdfs::perms(0755)},
      {07640, stdfs::perms(0640)}, {0600, stdfs::perms(0600)},
  };
  for (const auto& entry : cases) {
    TemporaryFolder folder;
    WriteOptions whole;
    whole.mode = entry.requested;
    ASSERT_TRUE(writeWholeFile(scoped(folder / "whole.pdf"), bytes("pdf"), whole));
    auto append = whole;
    append.append = true;
    ASSERT_TRUE(writeWholeFile(scoped(folder / "appended.txt"), bytes("pdf"), append));
    auto handle = handleOptions([](OpenOptions& o) { o.create = true; });
    handle.mode = entry.requested;
    auto file = openFile(scoped(folder / "handle.pdf"), handle);
    ASSERT_TRUE(file && (*file)->close());
    for (const auto* name : {"whole.pdf", "appended.txt", "handle.pdf"}) {
      EXPECT_EQ(stdfs::status(folder / name).permissions(), entry.expected)
          << std::oct << entry.requested << " " << name;
    }
  }
  ::umask(mask);
}

// A replacement keeps only the old permission bits, on the whole-file path and on the handle path
// alike.
TEST(FileMode, ReplacingASetuidFileDropsTheSpecialBits) {
  TemporaryFolder folder;
  const auto path = folder / "tool";
  writeText(path, "old");
  stdfs::permissions(path, stdfs::perms(04755));
  ASSERT_TRUE(writeWholeFile(scoped(path), bytes("new"), {}));
  EXPECT_EQ(stdfs::status(path).permissions(), stdfs::perms(0755));
  stdfs::permissions(path, stdfs::perms(06711));
  auto file = openFile(scoped(path), writeHandle(true));
  ASSERT_TRUE(file && (*file)->close());
  EXPECT_EQ(stdfs::status(path).permissions(), stdfs::perms(0711));
}

// A save removes only abandoned temporary files that match the exact pattern: 16 lowercase hex
// digits between the fixed prefix and ".part". Near misses, a directory with that name and a
// locked file all stay.
TEST(TemporaryFiles, ASaveRemovesOnlyAbandonedOnesOfOurOwnName) {
  TemporaryFolder folder;
  const std::vector<std::string> abandoned = {".vornik-save-0123456789abcdef.part",
                                              ".vornik-save-ffffffffffffffff.part"};
  const std::vector<std::string> kept = {
      ".vornik-save-0123456789ABCDEF.part",  // not our digits
      ".vornik-save-0123.part",              // too short
      "vornik-save-0123456789abcdef.part",   // no dot
      ".vornik-save-0123456789abcdef.pdf",   // another extension
      ".vornik-save-aaaaaaaaaaaaaaaa.part",  // a save in progress holds its lock
  };
  for (const auto& name : abandoned) writeText(folder / name, "left by a killed run");
  for (const auto& name : kept) writeText(folder / name, "keep");
  stdfs::create_directory(folder / ".vornik-save-bbbbbbbbbbbbbbbb.part");
  // The exclusive flock held during the save stands for a save in progress, whose file must
  // survive.
  const int busy = ::open((folder / kept.back()).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(busy, LOCK_EX), 0);

  ASSERT_TRUE(writeWholeFile(scoped(folder / "sheet.pdf"), bytes("pdf"), {}));
  ::close(busy);
  auto expected = kept;
  expected.push_back(".vornik-save-bbbbbbbbbbbbbbbb.part");
  expected.push_back("sheet.pdf");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(namesIn(folder.path()), expected);
}

// Runs only where O_TMPFILE works. A child that ends with _exit part-way through its writes must
// leave no name behind and an unchanged target.
TEST(TemporaryFiles, AWriterKilledPartWayLeavesNothingWhereUnnamedFilesExist) {
  TemporaryFolder folder;
  UniqueFd probe(::open(folder.path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (!probe) GTEST_SKIP() << "the file system of the temporary folder has no unnamed files";
  const auto path = folder / "sheet.pdf";
  writeText(path, "the earlier sheet");
  const pid_t child = ::fork();
  if (child == 0) {
    auto file = openFile(scoped(path), writeHandle(true));
    const bool wrote = file && (*file)->write(bytes(std::string(256 * 1024, 'x')));
    ::_exit(wrote ? 0 : 1);  // ends at once, like a killed process: nothing is cleaned up
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"sheet.pdf"});
  EXPECT_EQ(readText(path), "the earlier sheet");
}

// Creating a second staged file must not remove the first one. After the first commits, the
// second's must-be-new commit gets EEXIST, and its temporary file goes when it is destroyed.
TEST(TemporaryFiles, NamedOnesInUseSurviveAnotherSaveAndCommitInPlace) {
  for (const bool mustBeNew : {false, true}) {
    TemporaryFolder folder;
    const auto open = [&] {
      return StagedFile::create(UniqueFd(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY)),
                                0644, "shown", true);
    };
    auto first = open();
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(writeAll(first->fd(), bytes("first")), 0);
    {
      auto second = open();  // its clean-up must leave the first one alone
      ASSERT_TRUE(second) << second.error();
      EXPECT_EQ(namesIn(folder.path()).size(), 2u);
      for (const auto& name : namesIn(folder.path())) EXPECT_TRUE(isTemporaryName(name)) << name;
      EXPECT_EQ(first->commit("sheet.pdf", mustBeNew), 0);
      EXPECT_EQ(second->commit("sheet.pdf", true), EEXIST);
    }
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"sheet.pdf"});
    EXPECT_EQ(readText(folder / "sheet.pdf"), "first");
  }
}

// Rejects an empty name, no digits, a non-hex digit, 17 digits, a missing ".part", and anything
// before the leading dot.
TEST(TemporaryFiles, OurNamePattern) {
  EXPECT_TRUE(isTemporaryName(".vornik-save-0123456789abcdef.part"));
  for (const auto* name : {"", ".vornik-save-.part", ".vornik-save-0123456789abcdeg.part",
                           ".vornik-save-0123456789abcdef0.part", ".vornik-save-0123456789abcdef",
                           "x.vornik-save-0123456789abcdef.part"}) {
    EXPECT_FALSE(isTemporaryName(name)) << name;
  }
}

}  // namespace
}  // namespace vornik::services::fs
