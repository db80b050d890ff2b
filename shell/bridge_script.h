#pragma once

#include <string>
#include <string_view>

namespace vornik::shell {

// The script every page runs first (bridge_script.js): in a document of `ownOrigin` only, the
// run's key, `invoke` and the channel wake-up hook in a frozen object.
std::string bridgeScript(std::string_view key, std::string_view ownOrigin);

// The command relay (bridge_relay.js), run first in the top document of `ownOrigin` in the
// script world kRelayWorld: it takes the bridge's requests to the host's message handler
// kCommandHandler within the body bounds of request_body.h.
std::string relayScript(std::string_view ownOrigin);

}  // namespace vornik::shell
