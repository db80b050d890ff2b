// Starting the installer on Linux. The program is multi-threaded, so between fork() and
// exec() the children call only async-signal-safe functions; every argument vector is built
// before the first fork.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

void reportAndExit(int fd, int error) {
  [[maybe_unused]] const auto written = ::write(fd, &error, sizeof error);
  ::_exit(127);
}

// Closes every descriptor above the standard streams except `a` and `b` (both above 2).
void closeOthers(int a, int b) {
  const unsigned low = static_cast<unsigned>(a < b ? a : b);
  const unsigned high = static_cast<unsigned>(a < b ? b : a);
  if (low > 3) ::close_range(3, low - 1, 0);
  if (high > low + 1) ::close_range(low + 1, high - 1, 0);
  ::close_range(high + 1, ~0U, 0);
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

// The runner: starts the installer, waits for it, waits for the program to end, relaunches.
[[noreturn]] void runner(const Argv& installer, const Argv* relaunch, int report, int lifeline) {
  int started[2];
  if (::pipe2(started, O_CLOEXEC) != 0) reportAndExit(report, errno);
  const pid_t child = ::fork();
  if (child < 0) reportAndExit(report, errno);
  if (child == 0) {
    ::close(lifeline);
    ::execve(installer.pointers[0], installer.pointers.data(), environ);
    reportAndExit(started[1], errno);
  }
  ::close(started[1]);
  int error = 0;
  ssize_t got;
  do {
    got = ::read(started[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  if (got > 0) reportAndExit(report, error);
  ::close(report);  // the program learns that the installer runs
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!relaunch) ::_exit(0);
  char byte;
  while (::read(lifeline, &byte, 1) != 0 && errno == EINTR) {
  }
  ::close(lifeline);
  ::execve(relaunch->pointers[0], relaunch->pointers.data(), environ);
  ::_exit(127);
}

}  // namespace

Result<void> startInstaller(const std::vector<std::string>& installer,
                            const std::optional<std::vector<std::string>>& relaunch) {
  if (installer.empty()) return fail("no installer to start");
  const Argv installerArgv(installer);
  std::optional<Argv> relaunchArgv;
  if (relaunch && !relaunch->empty()) relaunchArgv.emplace(*relaunch);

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
    closeOthers(report[1], lifeline[0]);
    runner(installerArgv, relaunchArgv ? &*relaunchArgv : nullptr, report[1], lifeline[0]);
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
