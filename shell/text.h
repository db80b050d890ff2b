#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vornik::shell {

// Reads bytes as UTF-8, putting U+FFFD in place of every maximal invalid subsequence.
std::string utf8Lossy(std::string_view bytes);

// The text with ASCII letters in lower case; every other byte kept.
std::string lowerAscii(std::string_view text);

// Decodes "%" followed by two hexadecimal digits; anything else is kept as it stands.
std::string percentDecode(std::string_view text);

// Escapes everything but unreserved URL characters.
std::string percentEncode(std::string_view text);

// A text from outside made safe for one line of a log: every byte outside printable ASCII, and
// the backslash, becomes "\xNN", so no control sequence reaches a terminal; at most `limit`
// bytes of the text are shown, then "...".
std::string printableForLog(std::string_view text, std::size_t limit = 200);

}  // namespace vornik::shell
