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

// An exam and its answer sheet fill the engine's caches in the web process, and it keeps them:
// each candidate left the process a few megabytes larger. The engine's memory pressure handler
// looks at the process's footprint at every poll and, above the conservative threshold, drops
// those caches. That threshold lies below what the process holds on the home screen at start
// (about 37 MiB), so it does this at every poll, at the engine's own interval of 30 s: polled
// every 10 s it gave back a little more but cost typing about a tenth more of the web process's
// time. Above the strict threshold it also throws away compiled scripts, which stalls typing for
// hundreds of milliseconds after each poll: only the drawing of a sheet comes near it. The kill
// threshold stays off, so the engine never ends the process.
const PressureLimits kWebProcessPressure{100, 0.3, 0.95, 30};

WebKitMemoryPressureSettings* memoryPressureSettings(const PressureLimits& limits) {
  auto* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, limits.limitMiB);
  // The engine refuses a conservative threshold at or above the strict one, so the order of
  // the two depends on which way the strict one moves from its default.
  if (limits.strict > webkit_memory_pressure_settings_get_strict_threshold(settings)) {
    webkit_memory_pressure_settings_set_strict_threshold(settings, limits.strict);
    webkit_memory_pressure_settings_set_conservative_threshold(settings, limits.conservative);
  } else {
    webkit_memory_pressure_settings_set_conservative_threshold(settings, limits.conservative);
    webkit_memory_pressure_settings_set_strict_threshold(settings, limits.strict);
  }
  webkit_memory_pressure_settings_set_poll_interval(settings, limits.pollSeconds);
  return settings;
}

}  // namespace vornik::shell::gtk
