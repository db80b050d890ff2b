// Starting the installer on Linux. The program is multi-threaded, so between fork() and
// exec() the children call only async-signal-safe functions: no allocation, no stdio. Every
// argument vector, path and text is made before the first fork.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "services/updater/install_failure.h"
#include "services/updater/install_start.h"

extern char** environ;

namespace vornik::services::updater {

namespace {

struct Argv {
  explicit Argv(const std::vector<std::string>& command) {
    for (const auto& part : command) pointers.push_back(const_cast<char*>(part.c_str()));
    pointers.push_back(nullptr);
  }
  std::vector<char*> pointers;
};

// Everything the runner needs, made before it is forked.
struct RunnerPlan {
  RunnerPlan(const std::vector<std::string>& installerCommand, const AfterInstall& after)
      : installer(installerCommand) {
    if (after.relaunch && !after.relaunch->empty()) relaunch.emplace(*after.relaunch);
    if (!after.package.empty()) {
      package = after.package.string();
      packageFolder = after.package.parent_path().string();
    }
    if (!after.failureFile.empty()) {
      failureFile = after.failureFile.string();
      failurePart = failureFile + ".part";
      failureFolder = after.failureFile.parent_path().string();
      failureHead = installFailureHead(after.version);
    }
  }
  Argv installer;
  std::optional<Argv> relaunch;
  std::string package, packageFolder;
  std::string failureFile, failurePart, failureFolder, failureHead;
};

void reportAndExit(int fd, int error) {
  [[maybe_unused]] const auto written = ::write(fd, &error, sizeof error);
  ::_exit(127);
}

void writeAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const auto written = ::write(fd, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    length -= static_cast<std::size_t>(written);
  }
}

// A fixed buffer of text (no allocation, so the runner may use it).
template <std::size_t N>
struct Text {
  char bytes[N];
  std::size_t length = 0;

  void add(const char* data, std::size_t count) {
    for (std::size_t i = 0; i < count && length < N; ++i) bytes[length++] = data[i];
  }
  void add(const char* text) { add(text, std::strlen(text)); }
  void addNumber(int value) {
    char digits[12];
    std::size_t count = 0;
    unsigned magnitude =
        value < 0 ? 0U - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
      digits[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude > 0);
    if (value < 0) add("-", 1);
    while (count > 0) add(&digits[--count], 1);
  }
};

// Keeps the last line of the installer's error output that holds more than blanks: apt-get,
// pkexec and the update helper each end a failure with a line that says why.
class LastLine {
 public:
  void feed(const char* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (data[i] == '\n') {
        endLine();
      } else {
        current_.add(&data[i], 1);
      }
    }
  }
  void endLine() {
    while (current_.length > 0 && (current_.bytes[current_.length - 1] == '\r' ||
                                   current_.bytes[current_.length - 1] == ' ')) {
      --current_.length;
    }
    if (current_.length > 0) last_ = current_;
    current_.length = 0;
  }
  const Text<512>& last() const { return last_; }

 private:
  Text<512> current_;
  Text<512> last_;
};

// Passes the installer's error output on to ours, keeping its last line, until the installer
// has ended; answers its wait status. A program the installer left running may hold the output
// open for ever, so the end is the installer's own, not the output's.
int followInstaller(pid_t child, int errors, LastLine& lastLine) {
  char buffer[4096];
  int status = 0;
  bool ended = false;
  while (true) {
    pollfd ready{errors, POLLIN, 0};
    const int polled = ::poll(&ready, 1, ended ? 0 : 250);
    if (polled < 0 && errno == EINTR) continue;
    if (polled > 0) {
      const auto got = ::read(errors, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0) {
        writeAll(STDERR_FILENO, buffer, static_cast<std::size_t>(got));
        lastLine.feed(buffer, static_cast<std::size_t>(got));
        continue;
      }
    } else if (polled == 0 && !ended) {
      // Once the installer has ended, what is still in the pipe is taken, and no more.
      ended = ::waitpid(child, &status, WNOHANG) == child;
      continue;
    }
    break;
  }
  lastLine.endLine();
  while (!ended && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Records why the installation failed: the installer's last line of error output and how it
// ended. Written to a side file first and then renamed, so a reader sees all of it or none.
void recordFailure(const RunnerPlan& plan, int status, const LastLine& lastLine) {
  Text<1024> reason;
  if (lastLine.last().length > 0) {
    reason.add(lastLine.last().bytes, lastLine.last().length);
    reason.add(" (");
  }
  if (WIFSIGNALED(status)) {
    reason.add("the installer was ended by signal ");
    reason.addNumber(WTERMSIG(status));
  } else {
    reason.add(lastLine.last().length > 0 ? "exit status "
                                          : "the installer ended with exit status ");
    reason.addNumber(WEXITSTATUS(status));
  }
  if (lastLine.last().length > 0) reason.add(")");
  reason.add("\n");
  ::mkdir(plan.failureFolder.c_str(), 0700);
  // Always a new file: whatever was left under the side file's name (a FIFO would hold the
  // runner, and with it the program's restart, for ever) goes first.
  ::unlink(plan.failurePart.c_str());
  const int fd =
      ::open(plan.failurePart.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  writeAll(fd, plan.failureHead.data(), plan.failureHead.size());
  writeAll(fd, reason.bytes, reason.length);
  const bool whole = ::fsync(fd) == 0;
  ::close(fd);
  if (whole) {
    ::rename(plan.failurePart.c_str(), plan.failureFile.c_str());
  } else {
    ::unlink(plan.failurePart.c_str());
  }
}

// Closes every descriptor above the standard streams except those in `keep` (negative ones
// are none).
template <std::size_t N>
void closeOthers(std::array<int, N> keep) {
  // Sorted by hand: nothing here may allocate.
  for (std::size_t i = 1; i < N; ++i) {
    for (std::size_t j = i; j > 0 && keep[j - 1] > keep[j]; --j) std::swap(keep[j - 1], keep[j]);
  }
  unsigned next = 3;
  for (const int fd : keep) {
    if (fd < static_cast<int>(next)) continue;
    if (static_cast<unsigned>(fd) > next) ::close_range(next, static_cast<unsigned>(fd) - 1, 0);
    next = static_cast<unsigned>(fd) + 1;
  }
  ::close_range(next, ~0U, 0);
}

void defaultSignals() {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  for (const int signal : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP}) {
    ::sigaction(signal, &fallback, nullptr);
  }
}

// The runner: starts the installer, follows it to its end, cleans up after it, records how it
// ended, waits for the program to end and starts it again.
[[noreturn]] void runner(const RunnerPlan& plan, int report, int lifeline) {
  int started[2];
  int errors[2];
  if (::pipe2(started, O_CLOEXEC) != 0 || ::pipe2(errors, O_CLOEXEC) != 0) {
    reportAndExit(report, errno);
  }
  const pid_t child = ::fork();
  if (child < 0) reportAndExit(report, errno);
  if (child == 0) {
    ::close(lifeline);
    ::dup2(errors[1], STDERR_FILENO);  // the copy is not closed on exec
    ::execve(plan.installer.pointers[0], plan.installer.pointers.data(), environ);
    reportAndExit(started[1], errno);
  }
  ::close(started[1]);
  ::close(errors[1]);
  int error = 0;
  ssize_t got;
  do {
    got = ::read(started[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  if (got > 0) reportAndExit(report, error);
  ::close(report);  // the program learns that the installer runs

  LastLine lastLine;
  const int status = followInstaller(child, errors[0], lastLine);
  if (!plan.package.empty()) {
    ::unlink(plan.package.c_str());
    ::rmdir(plan.packageFolder.c_str());
  }
  if (!plan.failureFile.empty()) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      ::unlink(plan.failureFile.c_str());
    } else {
      recordFailure(plan, status, lastLine);
    }
  }
  if (!plan.relaunch) ::_exit(0);
  char byte;
  while (::read(lifeline, &byte, 1) != 0 && errno == EINTR) {
  }
  ::close(lifeline);
  ::execve(plan.relaunch->pointers[0], plan.relaunch->pointers.data(), environ);
  ::_exit(127);
}

}  // namespace

Result<void> startInstaller(const std::vector<std::string>& installer, const AfterInstall& after) {
  if (installer.empty()) return fail("no installer to start");
  const RunnerPlan plan(installer, after);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return fail(std::strerror(errno));
  // This process holds the lifeline's writing end until it ends; the runner waits for that.
  int lifeline[2];
  if (::pipe2(lifeline, O_CLOEXEC) != 0) {
    ::close(report[0]);
    ::close(report[1]);
    return fail(std::strerror(errno));
  }
  const pid_t middle = ::fork();
  if (middle == 0) {
    // A new session, and a grandchild that init adopts: the runner outlives this process.
    ::setsid();
    defaultSignals();
    const pid_t run = ::fork();
    if (run < 0) reportAndExit(report[1], errno);
    if (run > 0) ::_exit(0);
    ::close(report[0]);
    ::close(lifeline[1]);
    // The package folder's lock stays with the runner until it has removed the folder.
    closeOthers(std::array{report[1], lifeline[0], after.packageLock});
    runner(plan, report[1], lifeline[0]);
  }
  const int forkError = errno;
  ::close(report[1]);
  ::close(lifeline[0]);
  if (middle < 0) {
    ::close(report[0]);
    ::close(lifeline[1]);
    return fail(std::string("cannot start the installer: ") + std::strerror(forkError));
  }
  while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got > 0) {
    ::close(lifeline[1]);
    return fail("cannot start " + installer.front() + ": " + std::strerror(error));
  }
  // Kept open on purpose until the process ends (the descriptor is not passed to programs
  // this process starts).
  return {};
}

}  // namespace vornik::services::updater
