#pragma once

#include <string>
#include <vector>

namespace vornik {

// The host's whole start-up: registers the services, builds the manifest on its own thread,
// then builds and runs the application. Returns the process's exit code.
int run(std::vector<std::string> arguments);

}  // namespace vornik
