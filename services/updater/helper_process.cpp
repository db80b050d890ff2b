/*
 * Brings a root helper process into a fixed state, in a fixed order. It closes every inherited
 * descriptor, fills 0-2 with /dev/null, then sets the umask, the working folder, the resource
 * limits and the signals. heldSignals gives one set of signals, used three times: resetSignals
 * blocks it, stopRequested checks it against the pending signals, and endByHeldSignal unblocks it.
 * Because all three use the same set, a stop can only be seen for a signal that was actually
 * blocked.
 */
#include "services/updater/helper_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace vornik::services::updater {

namespace {

std::string systemError() { return std::generic_category().message(errno); }

void closeInheritedDescriptors() {
  // close_range closes everything from 3 upward in one call. If it fails, the loop closes numbers
  // up to sysconf's limit, or up to 65536 when sysconf gives no positive value.
  if (::close_range(3, ~0U, 0) == 0) return;
  // A kernel before 5.9: every number up to the descriptor limit.
  const long last = ::sysconf(_SC_OPEN_MAX);
  for (long fd = 3; fd < (last > 0 ? last : 65536); ++fd) ::close(static_cast<int>(fd));
}

Result<void> openStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    // This skips a descriptor that is open, or one whose check failed for some reason other than
    // EBADF. open takes the lowest free number. Since 0-2 are handled in order and everything
    // above 2 is already closed, that number must be fd; any other result, including -1, is an
    // error.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened != fd) return fail("cannot open /dev/null: " + systemError());
  }
  return {};
}

Result<void> setLimit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit limit{soft, hard};
  if (::setrlimit(resource, &limit) != 0) {
    return fail("cannot reset the resource limits: " + systemError());
  }
  return {};
}

// At least `least` as the soft limit (and the hard one).
Result<void> raiseLimit(int resource, rlim_t least) {
  // Both the soft and hard values are read, so that only the values below `least` change.
  rlimit limit{};
  if (::getrlimit(resource, &limit) != 0) {
    return fail("cannot reset the resource limits: " + systemError());
  }
  // An infinite limit stays infinite, and any other value is raised to at least `least`. Example:
  // a soft limit of 256 and a hard limit of 4096 become 1024 and 4096.
  const auto raised = [least](rlim_t value) {
    return value == RLIM_INFINITY ? value : std::max(value, least);
  };
  return setLimit(resource, raised(limit.rlim_cur), raised(limit.rlim_max));
}

Result<void> resetLimits() {
  // The four limits that can end or fail a long install are set to infinite. After that,
  // descriptors are raised to at least 1024 and the stack to at least 8 MiB (8 << 20). The first
  // failure ends the sequence.
  for (const int resource : {RLIMIT_FSIZE, RLIMIT_CPU, RLIMIT_AS, RLIMIT_DATA}) {
    VORNIK_TRY_VOID(setLimit(resource, RLIM_INFINITY, RLIM_INFINITY));
  }
  VORNIK_TRY_VOID(raiseLimit(RLIMIT_NOFILE, 1024));
  return raiseLimit(RLIMIT_STACK, rlim_t{8} << 20);
}

// Every signal whose default ends the process, but those of faults (which cannot wait) and the
// two the helper ignores.
sigset_t heldSignals() {
  // This starts from every signal and removes the listed ones. What remains is what resetSignals
  // blocks.
  sigset_t set;
  ::sigfillset(&set);
  for (const int kept :
       {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT, SIGKILL, SIGSTOP, SIGCHLD,
        SIGCONT, SIGURG, SIGWINCH, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGXFSZ}) {
    ::sigdelset(&set, kept);
  }
  return set;
}

Result<void> resetSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  ::sigemptyset(&action.sa_mask);
  // SIGKILL, SIGSTOP and the C library's own signals refuse; they need no reset.
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &action, nullptr);
  action.sa_handler = SIG_IGN;
  // SIGPIPE and SIGXFSZ are ignored only after the loop has reset every disposition to its
  // default, because the loop would otherwise undo this.
  if (::sigaction(SIGPIPE, &action, nullptr) != 0 || ::sigaction(SIGXFSZ, &action, nullptr) != 0) {
    return fail("cannot set the signals: " + systemError());
  }
  const auto held = heldSignals();
  // SIG_SETMASK replaces the whole mask. Any signal the caller had blocked that is not in the held
  // set becomes unblocked.
  if (::sigprocmask(SIG_SETMASK, &held, nullptr) != 0) {
    return fail("cannot set the signals: " + systemError());
  }
  return {};
}

}  // namespace

// Descriptors are closed before /dev/null is opened, so each open lands on the number that was
// closed. The signals come last.
Result<void> takeSystemProcessState() {
  closeInheritedDescriptors();
  VORNIK_TRY_VOID(openStandardDescriptors());
  ::umask(022);
  if (::chdir("/") != 0) return fail("cannot change to the root folder: " + systemError());
  VORNIK_TRY_VOID(resetLimits());
  return resetSignals();
}

bool stopRequested() {
  sigset_t pending;
  // If the pending set cannot be read, this is treated as no stop requested.
  if (::sigpending(&pending) != 0) return false;
  const auto held = heldSignals();
  // Only signals that are both held and pending count.
  for (int signal = 1; signal < NSIG; ++signal) {
    if (::sigismember(&held, signal) == 1 && ::sigismember(&pending, signal) == 1) return true;
  }
  return false;
}

// Unblocking every signal delivers the pending ones, and their default dispositions, set by
// resetSignals, end the process. If nothing was pending, the call returns with no signal blocked.
void endByHeldSignal() {
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace vornik::services::updater
