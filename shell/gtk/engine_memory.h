#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace vornik::shell::gtk {

// The value of GLIBC_TUNABLES, `current` (null when unset), with a fixed threshold for the C
// library's allocator to map large blocks on their own; a threshold the user set stays theirs.
std::string withFixedMapThreshold(const char* current);

// Sets that value in the environment the web engine's processes inherit. Call before any other
// thread runs and before the engine starts a process.
void returnLargeBlocksInEngineProcesses();

// What the engine's memory pressure handler keeps the web process to.
struct PressureLimits {
  unsigned limitMiB;
  double conservative;  // fractions of the limit
  double strict;
  double pollSeconds;
};
extern const PressureLimits kWebProcessPressure;

// The settings for `limits`, for the web context's "memory-pressure-settings"; the caller frees
// them with webkit_memory_pressure_settings_free.
WebKitMemoryPressureSettings* memoryPressureSettings(const PressureLimits& limits);

}  // namespace vornik::shell::gtk
