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

// What a new entry gets: exactly its mode, whatever the umask made of it. An existing one keeps
// its owner's rights and loses everyone else's (and any set-id or sticky bit).
mode_t wantedMode(mode_t current, bool created, const Entry& entry) {
  return created ? entry.newMode : (current & S_IRWXU);
}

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
// way. Answers 0 or the error number; `created` tells whether the folder itself is new.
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

// The folder, created when missing, open and kept to its owner.
Result<UniqueFd> privateFolder(const Entry& entry) {
  bool created = false;
  if (const int error = createFolder(entry.path, created)) {
    return entry.failure("failed to create", error);
  }
  auto folder = openFolderItself(entry.path);
  if (!folder) return entry.failure("failed to open", errno);
  struct stat status {};
  if (::fstat(folder.get(), &status) != 0) {
    return entry.failure("failed to read the rights of", errno);
  }
  const mode_t current = status.st_mode & 07777;
  const mode_t wanted = wantedMode(current, created, entry);
  if (current != wanted && ::fchmod(folder.get(), wanted) != 0) {
    return entry.failure("failed to restrict the rights of", errno);
  }
  return folder;
}

// A file of the folder kept to its owner; with `create`, created when missing. The file is
// never opened here: closing a descriptor of a file drops every lock the process holds on it,
// the engine's among them when it has the database open already (the page loads again the
// database the host opened at start), and another process would then take the log for
// abandoned. It is looked at and changed by name, relative to the folder, never through a link.
Result<void> privateFile(int folder, const std::string& name, const Entry& entry, bool create) {
  struct stat status {};
  bool created = false;
  if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return entry.failure("failed to read the rights of", errno);
    if (!create) return {};
    created = ::mknodat(folder, name.c_str(), S_IFREG | entry.newMode, 0) == 0;
    if (!created && errno != EEXIST) return entry.failure("failed to create", errno);
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return entry.failure("failed to read the rights of", errno);
    }
  }
  if (S_ISLNK(status.st_mode)) return entry.failure("failed to open", ELOOP);
  if (!S_ISREG(status.st_mode)) {
    return fail("the database " + std::string(entry.kind) + " " + entry.path +
                " is not a regular file");
  }
  const mode_t current = status.st_mode & 07777;
  const mode_t wanted = wantedMode(current, created, entry);
  // AT_SYMLINK_NOFOLLOW: a link put in the file's place since is refused, not followed.
  if (current != wanted && ::fchmodat(folder, name.c_str(), wanted, AT_SYMLINK_NOFOLLOW) != 0) {
    return entry.failure("failed to restrict the rights of", errno);
  }
  return {};
}

}  // namespace

Result<void> makeDatabasePrivate(const std::filesystem::path& file) {
  const Entry folderEntry{"folder", file.parent_path().string(), kFolderMode};
  VORNIK_TRY(const auto folder, privateFolder(folderEntry));

  // Through the folder's descriptor: no link that took the folder's place meanwhile is followed.
  const auto name = file.filename().string();
  VORNIK_TRY_VOID(privateFile(folder.get(), name, {"file", file.string(), kFileMode}, true));
  // Left by an earlier run that ended without closing the database: they hold its data too.
  for (const char* suffix : kJournalSuffixes) {
    const Entry journal{"journal file", file.string() + suffix, kFileMode};
    VORNIK_TRY_VOID(privateFile(folder.get(), name + suffix, journal, false));
  }
  return {};
}

}  // namespace vornik::services::sql
