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
  shell::EmbeddedFiles files;
  std::optional<manifest::AppManifest> manifest;
};

void* manifestThread(void* data) {
  auto& work = *static_cast<ThreadWork*>(data);
  pthread_setname_np(pthread_self(), "create-app-ctx");
  try {
    work.manifest = manifest::manifestThreadBody(std::move(work.files));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "failed to create the application context: %s\n", error.what());
    std::fflush(stderr);
    std::_Exit(101);
  }
  return nullptr;
}

}  // namespace

Result<manifest::AppManifest> buildManifestOnThread(shell::EmbeddedFiles files) {
  auto work = std::make_unique<ThreadWork>();
  work->files = std::move(files);

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, kStackBytes);
  pthread_t thread{};
  if (error == 0) error = pthread_create(&thread, &attributes, manifestThread, work.get());
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    return fail("unable to create thread with 8MiB stack: Os { code: " + std::to_string(error) +
                ", message: \"" + std::strerror(error) + "\" }");
  }
  pthread_join(thread, nullptr);
  return std::move(*work->manifest);
}

}  // namespace vornik
