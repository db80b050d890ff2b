#pragma once

#include <string>
#include <string_view>

namespace vornik::manifest {

// Standard Base64 (RFC 4648, with "=" padding).
std::string base64Encode(std::string_view bytes);

}  // namespace vornik::manifest
