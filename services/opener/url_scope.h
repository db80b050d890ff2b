#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"

namespace vornik::services::opener {

// The addresses the page may open: the opener's global scope of mail, telephone and web
// addresses.
const std::vector<std::string>& defaultUrlPatterns();

// Whether `text` matches `pattern`, in which "*" stands for any run of characters.
bool globMatches(std::string_view pattern, std::string_view text);

// Allows a URL that matches one of the patterns (its scheme compared in any letter case)
// and holds no blanks or control characters; the failure says why not.
Result<void> checkUrl(std::string_view url, const std::vector<std::string>& patterns);

}  // namespace vornik::services::opener
