#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <string>
#include <system_error>

#include "services/sql/private_files.h"
#include "shell/unique_fd.h"

namespace vornik::services::sql {

namespace {

using shell::UniqueFd;

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// The engine's files beside a database, named after it.
constexpr std::array kJournalSuffixes = {"-wal", "-shm", "-journal"};

std::string describe(int error) { return std::generic_category().message(error); }

// One folder or file being made private, and the texts of its failures.
struct Entry {
  const char* kind;  // "folder", "file", "journal file"
  std::string path;
  mode_t newMode;  // what it gets when this run creates it

  Failure failure(const char* doing, int error) const {
    if (error == ELOOP) {
      return fail("the database " + std::string(kind) + " " + path +
                  " is a symbolic link; databases are kept only in a folder and files of their "
                  "own, never behind a link");
    }
    return fail(std::string(doing) + " the database " + kind + " " + path + ": " + describe(error));
  }
};

// An open folder or file, and whether this run created it.
struct Opened {
  UniqueFd fd;
  bool created = false;
};

// Opens a folder without following a link in its place. O_DIRECTORY answers such a link with
// ENOTDIR, as it does a file: ELOOP tells the link apart.
UniqueFd openFolderItself(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd && errno == ENOTDIR) {
    struct stat status {};
    const bool link = ::lstat(folder.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
    errno = link ? ELOOP : ENOTDIR;
  }
  return fd;
}

// mkdir for the owner alone, whatever the umask, creating missing folders above it the same
// way. Answers 0 or the error number; `created` tells whether the folder itself is new (its mode
// is then set by keepToOwner).
int createFolder(const std::filesystem::path& folder, bool& created) {
  created = ::mkdir(folder.c_str(), kFolderMode) == 0;
  if (created) return 0;
  if (errno == ENOENT) {
    const auto parent = folder.parent_path();
    if (parent.empty() || parent == folder) return ENOENT;
    bool parentCreated = false;
    if (const int error = createFolder(parent, parentCreated)) return error;
    if (parentCreated) {
      const auto opened = openFolderItself(parent);
      if (!opened || ::fchmod(opened.get(), kFolderMode) != 0) return errno;
    }
    created = ::mkdir(folder.c_str(), kFolderMode) == 0;
    if (created) return 0;
  }
  // Something already there: a link in the folder's place is refused when it is opened.
  return errno == EEXIST ? 0 : errno;
}

Result<Opened> openFolder(const Entry& entry) {
  bool created = false;
  if (const int error = createFolder(entry.path, created)) {
    return entry.failure("failed to create", error);
  }
  auto fd = openFolderItself(entry.path);
  if (!fd) return entry.failure("failed to open", errno);
  return Opened{std::move(fd), created};
}

// Opens a file of the folder without following a link in its place and without waiting on a
// pipe put there; with `create`, a missing file is created. A missing file that is not to be
// created answers an empty descriptor.
Result<Opened> openFile(int folder, const std::string& name, const Entry& entry, bool create) {
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  if (create) {
    // Exclusive: the file is known to be new, and never created through a link in its place.
    UniqueFd fresh(::openat(folder, name.c_str(), kFlags | O_CREAT | O_EXCL, entry.newMode));
    if (fresh) return Opened{std::move(fresh), true};
    if (errno != EEXIST) return entry.failure("failed to create", errno);
  }
  UniqueFd existing(::openat(folder, name.c_str(), kFlags));
  if (!existing && !(errno == ENOENT && !create)) return entry.failure("failed to open", errno);
  return Opened{std::move(existing), false};
}

// A new entry gets exactly its mode, whatever the umask made of it; an existing one keeps its
// owner's rights and loses everyone else's (and any set-id or sticky bit).
Result<void> keepToOwner(const Opened& opened, const Entry& entry) {
  struct stat status {};
  if (::fstat(opened.fd.get(), &status) != 0) {
    return entry.failure("failed to read the rights of", errno);
  }
  if (!S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode)) {
    return fail("the database " + std::string(entry.kind) + " " + entry.path +
                " is not a regular file");
  }
  const mode_t current = status.st_mode & 07777;
  const mode_t wanted = opened.created ? entry.newMode : (current & S_IRWXU);
  if (current != wanted && ::fchmod(opened.fd.get(), wanted) != 0) {
    return entry.failure("failed to restrict the rights of", errno);
  }
  return {};
}

}  // namespace

Result<void> makeDatabasePrivate(const std::filesystem::path& file) {
  const Entry folderEntry{"folder", file.parent_path().string(), kFolderMode};
  VORNIK_TRY(const auto folder, openFolder(folderEntry));
  VORNIK_TRY_VOID(keepToOwner(folder, folderEntry));

  // Through the folder's descriptor: no link that took the folder's place meanwhile is followed.
  const auto name = file.filename().string();
  const Entry fileEntry{"file", file.string(), kFileMode};
  VORNIK_TRY(const auto database, openFile(folder.fd.get(), name, fileEntry, true));
  VORNIK_TRY_VOID(keepToOwner(database, fileEntry));

  // Left by an earlier run that ended without closing the database: they hold its data too.
  for (const char* suffix : kJournalSuffixes) {
    const Entry journalEntry{"journal file", file.string() + suffix, kFileMode};
    VORNIK_TRY(const auto journal, openFile(folder.fd.get(), name + suffix, journalEntry, false));
    if (journal.fd) VORNIK_TRY_VOID(keepToOwner(journal, journalEntry));
  }
  return {};
}

}  // namespace vornik::services::sql
