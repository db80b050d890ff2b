#pragma once

#include <string>
#include <string_view>

namespace vornik::shell {

// The script every page runs first (bridge_script.js): in a document of `ownOrigin` only, the
// run's key and the channel wake-up hook in a frozen object, and the guard that keeps Blob,
// form and stream bodies away from commands.
std::string bridgeScript(std::string_view key, std::string_view ownOrigin);

}  // namespace vornik::shell
