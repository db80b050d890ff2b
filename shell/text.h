#pragma once

#include <string>
#include <string_view>

namespace vornik::shell {

// Reads bytes as UTF-8, putting U+FFFD in place of every maximal invalid subsequence.
std::string utf8Lossy(std::string_view bytes);

// Decodes "%" followed by two hexadecimal digits; anything else is kept as it stands.
std::string percentDecode(std::string_view text);

// Escapes everything but unreserved URL characters.
std::string percentEncode(std::string_view text);

}  // namespace vornik::shell
