/*
 * Turns the opener's global scope into allow and deny lists of URL patterns and decides whether a
 * URL may be opened. urlScopeFrom collects the patterns, and checkUrl tests a URL against them
 * with globMatches. checkUrl first refuses blanks and control bytes, then lowercases the scheme,
 * then applies the deny list before the allow list.
 */
#include "services/opener/url_scope.h"

#include <cctype>
#include <nlohmann/json.hpp>

namespace vornik::services::opener {

namespace {

// Only object entries whose "url" is a string count. A missing "allow" or "deny" arrives here as
// null, not an array, and yields no patterns.
std::vector<std::string> urlPatterns(const nlohmann::json& values) {
  std::vector<std::string> patterns;
  if (!values.is_array()) return patterns;
  for (const auto& value : values) {
    if (value.is_object() && value.contains("url") && value["url"].is_string()) {
      patterns.push_back(value["url"].get<std::string>());
    }
  }
  return patterns;
}

}  // namespace

UrlScope urlScopeFrom(const nlohmann::json& globalScope) {
  if (!globalScope.is_object()) return {};
  return {urlPatterns(globalScope.value("allow", nlohmann::json())),
          urlPatterns(globalScope.value("deny", nlohmann::json()))};
}

// Trace "a*c" against "abbc": the a's match, then the star records resume=1. Each 'b' fails
// against 'c', so the text restarts one later each time, and the final 'c' matches to reach the
// end: true.
bool globMatches(std::string_view pattern, std::string_view text) {
  // Greedy match with backtracking to the last star: linear in practice, no recursion.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars are consumed first, so "abc*" still matches "abc".
  return p == pattern.size();
}

namespace {

bool anyMatches(const std::vector<std::string>& patterns, std::string_view text) {
  for (const auto& pattern : patterns) {
    if (globMatches(pattern, text)) return true;
  }
  return false;
}

}  // namespace

Result<void> checkUrl(std::string_view url, const UrlScope& scope) {
  // One message serves every refusal, so the reason given never says which check failed.
  const auto refusal = fail("not allowed to open URL: " + std::string(url));
  for (const unsigned char c : url) {
    // A link's address reaches the host already percent-encoded; raw blanks and control
    // characters only come from a forged call.
    if (c <= 0x20 || c == 0x7f) return refusal;
  }
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return refusal;
  std::string normal(url);
  for (std::size_t i = 0; i < colon; ++i) {
    normal[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(normal[i])));
  }
  // A deny match refuses even an allowed URL, and an empty allow list refuses every URL.
  if (anyMatches(scope.deny, normal) || !anyMatches(scope.allow, normal)) return refusal;
  return {};
}

}  // namespace vornik::services::opener
