/*
 * Reads a small file whole, but only a regular file within `maxBytes`. It opens without following
 * a final link and without blocking, then checks the type and size on the open descriptor. It then
 * reads up to one byte past the bound, so a file that grew after the check is refused too.
 */
#include "services/updater/plain_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shell/unique_fd.h"

namespace vornik::services::updater {

std::optional<std::string> readPlainFile(const std::filesystem::path& file, std::size_t maxBytes) {
  const shell::UniqueFd in(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!in) return std::nullopt;
  struct stat status {};
  if (::fstat(in.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
      static_cast<std::size_t>(status.st_size) > maxBytes) {
    return std::nullopt;
  }
  // One byte more than allowed shows a file that grew past the bound after the check.
  std::string text(maxBytes + 1, '\0');
  std::size_t length = 0;
  while (length < text.size()) {
    const auto got = ::read(in.get(), text.data() + length, text.size() - length);
    // A read cut short by a signal is retried and not treated as a failure.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    length += static_cast<std::size_t>(got);
  }
  // With maxBytes 64 and a file that grew to 70 bytes, the read stops at 65, and 65 > 64 gives
  // nothing.
  if (length > maxBytes) return std::nullopt;
  text.resize(length);
  return text;
}

}  // namespace vornik::services::updater
