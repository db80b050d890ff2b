#pragma once

// The page-to-host wire: every name, path, header and answer form the host and the page share.
// shell/README.md describes the whole contract; shell/bridge_script.js is the page's side of it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vornik::shell {

// The scheme the application's own pages are served on, and their origin.
inline constexpr char kScheme[] = "vornik";
inline constexpr std::string_view kServedOrigin = "vornik://localhost";

// Command requests travel as script messages: the page's bridge posts each to its own window
// under this key, with a port for the answer, and the command relay, in a script world of its
// own, sends it on to the host's message handler of this name.
inline constexpr std::string_view kCommandMarker = "__vornikCommand";
inline constexpr char kRelayWorld[] = "vornik-relay";
inline constexpr char kCommandHandler[] = "vornikCommand";

// Addresses at this prefix were once command requests sent with fetch: a POST there is
// answered with kFetchRefusal, its body never read.
inline constexpr std::string_view kIpcPrefix = "/.ipc/";
inline constexpr std::string_view kFetchRefusal =
    "commands are not taken over fetch: the page calls them through its bridge's invoke";

// Body types: a raw request body and a byte answer; a JSON body and answer; an error answer.
inline constexpr std::string_view kBytesType = "application/octet-stream";
inline constexpr std::string_view kJsonType = "application/json";
inline constexpr std::string_view kErrorType = "text/plain; charset=utf-8";

// What a request body is: JSON arguments or raw bytes.
enum class BodyType { kJson, kBytes };
// The body type a request names, by its text exactly as the relay writes it.
std::optional<BodyType> bodyTypeOf(std::string_view type);
// The status of an answer, and of every refusal and failure (its text is the body).
inline constexpr int kAnswerStatus = 200;
inline constexpr int kFailureStatus = 400;

// A service command is named "plugin:<service>|<command>"; any other name is the host's own.
inline constexpr std::string_view kServiceCommandPrefix = "plugin:";
inline constexpr char kServiceCommandSeparator = '|';
// The host's own answer of the application's version.
inline constexpr std::string_view kVersionCommand = "plugin:app|version";

// A channel travels among command arguments as this prefix followed by its id.
inline constexpr std::string_view kChannelArgumentPrefix = "__CHANNEL__:";
// Channel `id` as the page writes it among command arguments.
std::string channelArgument(std::uint32_t id);
// The command the page takes a channel's queued messages with: {"id": <channel id>}. Every page
// of the application's own origin may call it.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__CHANNEL__|fetch";

// The frozen object the bridge script gives the application's own pages.
inline constexpr std::string_view kBridgeGlobal = "__VORNIK_IPC__";

// Whether a request path (everything after the origin) is in the command prefix.
bool isCommandPath(std::string_view path);

// The script the host runs in the page to tell channel `channelId` it has messages to fetch.
std::string wakeScript(std::uint32_t channelId);

}  // namespace vornik::shell
