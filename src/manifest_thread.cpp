/*
 * Runs a manifest-building function on a thread of its own with an 8 MiB stack and blocks until
 * that thread ends. A heap-allocated ThreadWork is the only state the two threads share: the
 * caller moves the files in, and the thread stores the built manifest back. Failures to create or
 * join the thread come back as failure values, while anything thrown by the body ends the process
 * at once.
 */
#include "src/manifest_thread.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

namespace vornik {

namespace {

constexpr std::size_t kStackBytes = 8 * 1024 * 1024;

struct ThreadWork {
  ManifestBody body = nullptr;
  shell::EmbeddedFiles files;
  std::optional<manifest::AppManifest> manifest;
};

[[noreturn]] void failedToCreateTheContext(const char* detail) {
  std::fprintf(stderr, "failed to create the application context: %s\n", detail);
  std::fflush(stderr);
  // _Exit ends the process at once, without running atexit handlers or static destructors.
  std::_Exit(101);
}

void* manifestThread(void* data) {
  auto& work = *static_cast<ThreadWork*>(data);
  // Linux thread names hold at most 15 characters; this one has 14.
  pthread_setname_np(pthread_self(), "create-app-ctx");
  // Nothing may leave the thread's body: an escaping exception would terminate the process
  // with an abort instead of the start-up failure.
  try {
    work.manifest = work.body(std::move(work.files));
  } catch (const std::exception& error) {
    failedToCreateTheContext(error.what());
  } catch (...) {
    failedToCreateTheContext("a failure that is not an exception object");
  }
  return nullptr;
}

std::string osError(int error) {
  return "Os { code: " + std::to_string(error) + ", message: \"" + std::strerror(error) + "\" }";
}

}  // namespace

Result<manifest::AppManifest> buildManifestOnThread(shell::EmbeddedFiles files, ManifestBody body) {
  auto work = std::make_unique<ThreadWork>();
  work->body = body;
  work->files = std::move(files);

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, kStackBytes);
  pthread_t thread{};
  // pthread_create runs only if the stack size was accepted, so either step's error code reaches
  // the check below.
  if (error == 0) error = pthread_create(&thread, &attributes, manifestThread, work.get());
  pthread_attr_destroy(&attributes);
  if (error != 0) return fail("unable to create thread with 8MiB stack: " + osError(error));
  if (const int joined = pthread_join(thread, nullptr); joined != 0) {
    // The thread may still be using `work`: it must outlive this failure.
    static_cast<void>(work.release());
    return fail("failed to join the thread that creates the application context: " +
                osError(joined));
  }
  // Covers a thread that ended without storing a manifest.
  if (!work->manifest) return fail("failed to create the application context");
  return std::move(*work->manifest);
}

}  // namespace vornik
