#pragma once

#include <string>

namespace vornik::shell::gtk {

// The value of GLIBC_TUNABLES, `current` (null when unset), with a fixed threshold for the C
// library's allocator to map large blocks on their own; a threshold the user set stays theirs.
std::string withFixedMapThreshold(const char* current);

// Sets that value in the environment the web engine's processes inherit. Call before any other
// thread runs and before the engine starts a process.
void returnLargeBlocksInEngineProcesses();

}  // namespace vornik::shell::gtk
