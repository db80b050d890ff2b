// Starting processes on Linux and other Unix systems, through GLib's spawn (no shell).
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "services/process/relaunch.h"

namespace vornik::services::process {

Result<std::string> currentExecutable() {
  std::string buffer(4096, '\0');
  const auto length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length < 0) {
    return fail("cannot find the running program: " + std::generic_category().message(errno));
  }
  if (static_cast<std::size_t>(length) == buffer.size()) {
    return fail("cannot find the running program: its path is too long");
  }
  buffer.resize(static_cast<std::size_t>(length));
  return buffer;
}

Result<void> checkStartable(const std::string& executable) {
  if (::access(executable.c_str(), X_OK) != 0) {
    return fail("cannot restart " + executable + ": " + std::generic_category().message(errno));
  }
  return {};
}

Result<void> startDetached(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const auto& part : command) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  GError* error = nullptr;
  // Without G_SPAWN_LEAVE_DESCRIPTORS_OPEN the child keeps only the standard streams, and
  // without G_SPAWN_DO_NOT_REAP_CHILD it is reaped for us, so nothing waits on it.
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                     &error)) {
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    return fail("cannot start " + command.front() + ": " + message);
  }
  return {};
}

}  // namespace vornik::services::process
