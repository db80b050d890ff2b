#include "services/opener/url_scope.h"

#include <cctype>

namespace vornik::services::opener {

const std::vector<std::string>& defaultUrlPatterns() {
  static const std::vector<std::string> patterns = {"mailto:*", "tel:*", "http://*", "https://*"};
  return patterns;
}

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
  return p == pattern.size();
}

Result<void> checkUrl(std::string_view url, const std::vector<std::string>& patterns) {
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
  for (const auto& pattern : patterns) {
    if (globMatches(pattern, normal)) return {};
  }
  return refusal;
}

}  // namespace vornik::services::opener
