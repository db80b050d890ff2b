#include "shell/gtk/engine_memory.h"

#include <gtest/gtest.h>

namespace vornik::shell::gtk {
namespace {

TEST(EngineMemory, FixesTheMapThresholdAndKeepsTheUsersTunables) {
  struct Case {
    const char* current;
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, "glibc.malloc.mmap_threshold=131072"},
      {"", "glibc.malloc.mmap_threshold=131072"},
      {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.mmap_threshold=131072"},
      {"glibc.malloc.mmap_threshold=65536", "glibc.malloc.mmap_threshold=65536"},
      {"glibc.malloc.arena_max=2:glibc.malloc.mmap_threshold=65536",
       "glibc.malloc.arena_max=2:glibc.malloc.mmap_threshold=65536"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(withFixedMapThreshold(c.current), c.expected) << (c.current ? c.current : "(unset)");
  }
}

// The engine ignores a threshold out of order with the other one, whichever is set first.
TEST(EngineMemory, PressureSettingsCarryEveryLimit) {
  const PressureLimits cases[] = {
      kWebProcessPressure,
      {200, 0.1, 0.2, 5},   // both below the defaults
      {300, 0.8, 0.9, 60},  // both above them
  };
  for (const auto& limits : cases) {
    auto* settings = memoryPressureSettings(limits);
    EXPECT_EQ(webkit_memory_pressure_settings_get_memory_limit(settings), limits.limitMiB);
    EXPECT_DOUBLE_EQ(webkit_memory_pressure_settings_get_conservative_threshold(settings),
                     limits.conservative);
    EXPECT_DOUBLE_EQ(webkit_memory_pressure_settings_get_strict_threshold(settings), limits.strict);
    EXPECT_DOUBLE_EQ(webkit_memory_pressure_settings_get_poll_interval(settings),
                     limits.pollSeconds);
    // The engine never ends the web process for its size.
    EXPECT_DOUBLE_EQ(webkit_memory_pressure_settings_get_kill_threshold(settings), 0);
    webkit_memory_pressure_settings_free(settings);
  }
}

}  // namespace
}  // namespace vornik::shell::gtk
