#pragma once

// What a command request carries besides its body, and its bounds: the relay keeps them in the
// page's process, and the host again before it copies anything of a request out of the script
// engine. A script message arrives whole on the host's main thread, so an unbounded name or
// header would hold that thread and its memory for as long as it takes to copy.

#include <cstddef>
#include <string>
#include <string_view>

#include "shell/command_fwd.h"
#include "shell/wire_contract.h"

namespace vornik::shell {

// A service command is named "plugin:<service>|<command>": a few dozen bytes of UTF-8.
inline constexpr std::size_t kMaxCommandNameBytes = 256;
// The option headers of one request, and their names and values together in UTF-8: a command
// reads one or two (the file service a percent-encoded path).
inline constexpr std::size_t kMaxOptionHeaders = 32;
inline constexpr std::size_t kMaxOptionHeaderBytes = std::size_t{64} << 10;
// The run's key is 32 characters: a longer text is refused without being read.
inline constexpr std::size_t kMaxKeyBytes = 64;

// The page's texts for a request over those bounds. None repeats what was sent.
std::string nameTooLongText();
std::string tooManyHeadersText();
std::string headersTooLargeText();

// Whether a command may receive an option header of this lower-case name: not the request's
// own fields as they once travelled as headers (the key, the body's type), nor the names of
// headers the web engine sets itself.
bool isOptionHeaderName(std::string_view name);

// A command request as it came over the page channel, up to its body, before anything is
// trusted.
struct IpcHead {
  std::string key;   // the run's key as the request carries it
  std::string name;  // full command name
  BodyType bodyType = BodyType::kJson;
  Headers headers;  // the page's option headers, names in lower case
  std::string windowLabel;
  std::string webviewLabel;
  std::string origin;  // the origin the request comes from (requestOrigin)
};

struct IpcRequest : IpcHead {
  Bytes body;
};

}  // namespace vornik::shell
