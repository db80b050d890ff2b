/*
 * Works out which user pkexec ran the helper for and opens files with that user's rights.
 * callerFromPkexec checks PKEXEC_UID and looks up the user's primary group. openAsCaller switches
 * to that user's ids through CallerRights only around the open. The CallerRights destructor
 * restores root's effective ids and groups when openAsCaller returns, on success or failure.
 */
#include "services/updater/caller_rights.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

namespace vornik::services::updater {

namespace {

std::string systemError(int error) { return std::generic_category().message(error); }

// Takes on the caller's rights until it goes. Root's are always taken back (the real user stays
// root, so the kernel allows it); a process that could not would go on with the wrong rights, so
// that ends it.
class CallerRights {
 public:
  CallerRights() = default;
  CallerRights(const CallerRights&) = delete;
  CallerRights& operator=(const CallerRights&) = delete;
  ~CallerRights() {
    if (!taken_) return;
    if (::seteuid(0) != 0 || ::setegid(rootGroup_) != 0 ||
        ::setgroups(rootGroups_.size(), rootGroups_.data()) != 0) {
      std::abort();
    }
  }

  Result<void> take(const CallerIds& caller) {
    // The first call asks only for the count, which sizes the buffer that the second call fills.
    const int count = ::getgroups(0, nullptr);
    if (count < 0) return fail(systemError(errno));
    rootGroups_.resize(static_cast<std::size_t>(count));
    if (::getgroups(count, rootGroups_.data()) < 0) return fail(systemError(errno));
    rootGroup_ = ::getegid();
    // Set before switching, so a failure partway through still has root restored by the
    // destructor.
    taken_ = true;
    // The groups and the group are changed first, while the effective user is still root and may
    // change them.
    if (::setgroups(0, nullptr) != 0 || ::setegid(caller.gid) != 0 || ::seteuid(caller.uid) != 0) {
      return fail(systemError(errno));
    }
    return {};
  }

 private:
  std::vector<gid_t> rootGroups_;
  gid_t rootGroup_ = 0;
  bool taken_ = false;
};

}  // namespace

Result<std::optional<CallerIds>> callerFromPkexec(const char* pkexecUid) {
  if (!pkexecUid) return std::optional<CallerIds>();
  const std::string_view text(pkexecUid);
  // At most ten digits keeps strtoull from overflowing. Signs, spaces and newlines are refused.
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != text.npos) {
    return fail("PKEXEC_UID is not a user id");
  }
  const auto number = std::strtoull(pkexecUid, nullptr, 10);
  // uid_t's all-ones value, 4294967295 for a 32-bit uid_t, is refused as well.
  if (number >= static_cast<uid_t>(-1)) return fail("PKEXEC_UID is not a user id");
  const auto uid = static_cast<uid_t>(number);
  // Uid 0 means root asked, so no switch is made.
  if (uid == 0) return std::optional<CallerIds>();
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16 * 1024);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
    return fail("the calling user " + std::string(text) + " is unknown");
  }
  return std::optional<CallerIds>(CallerIds{uid, found->pw_gid});
}

Result<shell::UniqueFd> openAsCaller(const std::filesystem::path& path,
                                     const std::optional<CallerIds>& caller) {
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  if (!caller) {
    shell::UniqueFd fd(::open(path.c_str(), kFlags));
    if (fd.get() < 0) return fail(systemError(errno));
    return fd;
  }
  CallerRights rights;
  VORNIK_TRY_VOID(rights.take(*caller));
  shell::UniqueFd fd(::open(path.c_str(), kFlags));
  if (fd.get() < 0) return fail(systemError(errno));
  return fd;
}

}  // namespace vornik::services::updater
