#include "shell/gtk/engine_memory.h"

#include <cstdlib>
#include <string_view>

namespace vornik::shell::gtk {

// The web process draws each page of an answer sheet into a 14 MB buffer from the C library's
// allocator. By default the allocator raises its threshold for mapping a block on its own to the
// largest such block freed, so from the first sheet on these buffers come from its heap, and
// what they leave there when freed stays with the process: a day of candidates leaves tens of
// megabytes behind. At a fixed threshold every large block is mapped on its own and goes back
// to the system as soon as it is freed (128 KiB, the allocator's own starting value).
namespace {
constexpr std::string_view kThresholdName = "glibc.malloc.mmap_threshold";
constexpr std::string_view kFixedThreshold = "glibc.malloc.mmap_threshold=131072";
}  // namespace

std::string withFixedMapThreshold(const char* current) {
  std::string value = current ? current : "";
  if (value.find(kThresholdName) != std::string::npos) return value;
  if (!value.empty()) value += ':';
  return value.append(kFixedThreshold);
}

void returnLargeBlocksInEngineProcesses() {
  const auto value = withFixedMapThreshold(std::getenv("GLIBC_TUNABLES"));
  setenv("GLIBC_TUNABLES", value.c_str(), 1);
}

}  // namespace vornik::shell::gtk
