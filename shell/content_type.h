#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vornik::shell {

// The type a served file is answered with, chosen from the requested path first and from the
// file's leading bytes when the extension does not decide.
std::string contentTypeFor(std::string_view path, std::span<const std::uint8_t> bytes);

// The type recognised from a file's leading signature, or empty when nothing matches.
std::string_view sniffContentType(std::span<const std::uint8_t> bytes);

}  // namespace vornik::shell
