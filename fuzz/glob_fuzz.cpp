// The glob patterns of the command grants and the opener's URL patterns.
#include "fuzz/fuzz_support.h"
#include "manifest/glob.h"
#include "services/opener/url_scope.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = textOf(data, size);
  // Pattern, a NUL, then the text to match.
  const auto split = input.find('\0');
  const auto pattern = input.substr(0, split);
  const auto text = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  auto compiled = vornik::manifest::GlobPattern::compile(pattern);
  if (compiled.ok()) {
    (void)compiled->matches(text);
    const bool wild = pattern.find_first_of("*?[") != std::string_view::npos;
    if (!wild) FUZZ_EXPECT(compiled->matches(pattern));
  }

  const bool starred = vornik::services::opener::globMatches(pattern, text);
  if (pattern.find('*') == std::string_view::npos) FUZZ_EXPECT(starred == (pattern == text));
  FUZZ_EXPECT(vornik::services::opener::globMatches("*", text));
  return 0;
}
