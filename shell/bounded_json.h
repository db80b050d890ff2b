#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "shell/result.h"

namespace vornik::shell {

// How deep JSON from outside the program (a server's answer, a page's header) may nest. Real
// records nest three or four levels.
inline constexpr std::size_t kMaxOutsideJsonDepth = 64;

// Parses JSON that came from outside the program; never throws. Copies, comparisons and dump()
// of a value recurse once per level, so a text that opens more than `maxDepth` arrays and
// objects inside each other is refused while it is read, before any such value is built
// ("JSON nested more than 64 levels deep"); any other fault gives the JSON reader's own text.
// For nlohmann::json and nlohmann::ordered_json (keys kept in the order they came).
template <class BasicJson>
Result<BasicJson> parseBoundedJson(std::string_view text,
                                   std::size_t maxDepth = kMaxOutsideJsonDepth);

}  // namespace vornik::shell
