#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace vornik::manifest {

// An absolute URL split into its parts. Scheme and host are lower case; the scheme's default
// port is dropped; a special scheme (http, https, ws, wss, ftp, file) with an empty path
// gets "/".
struct Url {
  std::string scheme;
  std::string userinfo;
  std::string host;
  std::optional<std::uint16_t> port;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
  bool hasAuthority = false;

  std::string origin() const;     // scheme://host[:port]
  std::string serialize() const;  // the whole URL
  bool operator==(const Url&) const = default;
};

// Parses an absolute URL. Refuses a missing or malformed scheme, spaces and control
// characters, an empty host for a special scheme, and a port that is not a number up to 65535.
Result<Url> parseUrl(std::string_view text);

}  // namespace vornik::manifest
