/*
 * Checks GlobPattern against fixed cases: whole-text literal matching, each wildcard kind,
 * character classes, and patterns that must fail to compile with the positioned syntax-error text.
 */
#include "manifest/glob.h"

#include <gtest/gtest.h>

namespace vornik::manifest {
namespace {

// Treats a pattern that fails to compile as a test failure and as a non-match, so a false result
// in a case never hides a syntax error.
bool matches(std::string_view pattern, std::string_view text) {
  auto glob = GlobPattern::compile(pattern);
  EXPECT_TRUE(glob.ok()) << pattern;
  return glob.ok() && glob->matches(text);
}

TEST(GlobPattern, LiteralMatchesTheWholeTextOnly) {
  EXPECT_TRUE(matches("main", "main"));
  EXPECT_FALSE(matches("main", "main2"));
  EXPECT_FALSE(matches("main", "mai"));
  EXPECT_FALSE(matches("main", "Main"));
  EXPECT_FALSE(matches("main", ""));
  EXPECT_TRUE(matches("", ""));
  // Outside a class, "]" is an ordinary character, so this pattern is a plain literal.
  EXPECT_TRUE(matches("a]b", "a]b"));
}

TEST(GlobPattern, Wildcards) {
  EXPECT_TRUE(matches("*", ""));
  EXPECT_TRUE(matches("*", "anything/at all"));
  EXPECT_TRUE(matches("main-*", "main-2"));
  EXPECT_FALSE(matches("main-*", "other-2"));
  EXPECT_TRUE(matches("m?in", "main"));
  EXPECT_FALSE(matches("m?in", "min"));
  EXPECT_TRUE(matches("*a*b*c", "xxaxxbxxc"));
  EXPECT_FALSE(matches("*a*b*c", "xxaxxcxxb"));
  EXPECT_TRUE(matches("https://*", "https://example.com"));
  // "**" stands alone as the whole pattern here and also matches the "/" separators.
  EXPECT_TRUE(matches("**", "a/b/c"));
  EXPECT_TRUE(matches("a/**/c", "a/b/b/c"));
}

TEST(GlobPattern, CharacterClasses) {
  EXPECT_TRUE(matches("win[0-9]", "win7"));
  EXPECT_FALSE(matches("win[0-9]", "winx"));
  EXPECT_TRUE(matches("win[!0-9]", "winx"));
  EXPECT_FALSE(matches("win[!0-9]", "win7"));
  EXPECT_TRUE(matches("[*]", "*"));
  EXPECT_FALSE(matches("[*]", "a"));
  // A "]" right after the opening "[" is a member of the class, not its end.
  EXPECT_TRUE(matches("[]]", "]"));
  // A "-" at the end of a class is a literal dash, not a range.
  EXPECT_TRUE(matches("[a-]", "-"));
}

TEST(GlobPattern, SyntaxErrors) {
  // Covers an unclosed class, "**" that is not a whole component or is followed by more stars, a
  // reversed range, and a class cut off after "!".
  for (const char* bad : {"[abc", "a***", "a**b", "**b", "[z-a]", "[!"}) {
    auto glob = GlobPattern::compile(bad);
    ASSERT_FALSE(glob.ok()) << bad;
    EXPECT_TRUE(glob.error().starts_with("Pattern syntax error near position ")) << glob.error();
  }
}

}  // namespace
}  // namespace vornik::manifest
