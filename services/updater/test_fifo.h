#pragma once

// Test support for what must never wait on a FIFO put where a file belongs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

namespace vornik::services::updater::testing {

inline void makeFifo(const std::filesystem::path& path) {
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

// Opens and closes the FIFO's other end once, which ends an open of it that waits.
inline void releaseFifo(const std::filesystem::path& fifo) {
  for (const int flags : {O_WRONLY | O_NONBLOCK, O_RDONLY | O_NONBLOCK}) {
    const int fd = ::open(fifo.c_str(), flags | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
}

// Runs `read` on a thread of its own and answers its result. A read still waiting after a
// generous while fails the test, and the FIFO is then released so the read ends.
template <class Read>
auto readNextToFifo(const std::filesystem::path& fifo, Read read) {
  auto done = std::async(std::launch::async, read);
  if (done.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
    ADD_FAILURE() << "the read waited on the FIFO " << fifo;
    while (done.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout) {
      releaseFifo(fifo);
    }
  }
  return done.get();
}

}  // namespace vornik::services::updater::testing
