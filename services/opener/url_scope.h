#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"

namespace vornik::services::opener {

// The addresses the page may open: URL patterns allowed, and patterns refused even when
// allowed.
struct UrlScope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

// The URL patterns of the opener's global scope as the grants hand it over:
// {"allow": [{"url": pattern}, ...], "deny": [...]}. Values of another kind are not URL
// patterns and are skipped; no scope (null) allows nothing.
UrlScope urlScopeFrom(const nlohmann::json& globalScope);

// Whether `text` matches `pattern`, in which "*" stands for any run of characters.
bool globMatches(std::string_view pattern, std::string_view text);

// Allows a URL that matches one of the allowed patterns and none of the denied ones (its
// scheme compared in any letter case) and holds no blanks or control characters; the failure
// says why not.
Result<void> checkUrl(std::string_view url, const UrlScope& scope);

}  // namespace vornik::services::opener
