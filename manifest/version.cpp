/*
 * Parses a semantic version by cutting build metadata at the first "+", then a pre-release at the
 * first "-" of what remains. The remaining core must hold exactly three dot-separated decimal
 * numbers. Identifier checks run as soon as each suffix is cut off, so a bad suffix is reported
 * before the core numbers.
 */
#include "manifest/version.h"

#include <limits>

namespace vornik::manifest {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentifierChar(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Only ASCII digits count. Overflow is checked before each multiply, and leading zeros are refused
// only after the whole text is read.
Result<std::uint64_t> number(std::string_view text, std::string_view what) {
  if (text.empty()) return fail("empty " + std::string(what) + " version number");
  std::uint64_t value = 0;
  for (const char c : text) {
    if (!isDigit(c)) {
      return fail("unexpected character '" + std::string(1, c) + "' while parsing " +
                  std::string(what) + " version number");
    }
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // With max = 18446744073709551615 and value 1844674407370955161, a final digit 5 gives a bound
    // (max-5)/10 = 1844674407370955161 and passes. A final 6 gives bound 1844674407370955160, so
    // it fails.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      return fail("value of " + std::string(what) + " version number exceeds u64::MAX");
    }
    value = value * 10 + digit;
  }
  if (text.size() > 1 && text.front() == '0') {
    return fail("invalid leading zero in " + std::string(what) + " version number");
  }
  return value;
}

// Dot-separated identifiers; numeric ones of a pre-release may not start with zero.
Result<void> identifiers(std::string_view text, std::string_view what, bool numericNoZero) {
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view part =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return fail("empty identifier segment in " + std::string(what));
    bool numeric = true;
    for (const char c : part) {
      if (!isIdentifierChar(c)) {
        return fail("unexpected character '" + std::string(1, c) + "' in " + std::string(what));
      }
      numeric = numeric && isDigit(c);
    }
    if (numericNoZero && numeric && part.size() > 1 && part.front() == '0') {
      return fail("invalid leading zero in " + std::string(what) + " identifier");
    }
    if (dot == std::string_view::npos) return {};
    start = dot + 1;
  }
}

}  // namespace

Result<SemanticVersion> parseSemanticVersion(std::string_view text) {
  if (text.empty()) return fail("empty string, expected a semver version");
  SemanticVersion version;

  std::string_view core = text;
  // "+" is found before "-", so a hyphen in build metadata is not taken for a pre-release:
  // "1.0.0+a-b" has metadata "a-b" and no pre-release.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    version.buildMetadata = text.substr(plus + 1);
    VORNIK_TRY_VOID(identifiers(version.buildMetadata, "build metadata", false));
    core = text.substr(0, plus);
  }
  // Only the first "-" splits, so "rc.1.x-y" keeps its later hyphen inside the pre-release.
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    version.preRelease = core.substr(dash + 1);
    VORNIK_TRY_VOID(identifiers(version.preRelease, "pre-release version", true));
    core = core.substr(0, dash);
  }

  const auto first = core.find('.');
  const auto second = first == std::string_view::npos ? first : core.find('.', first + 1);
  if (second == std::string_view::npos) {
    return fail("unexpected end of input while parsing " +
                std::string(first == std::string_view::npos ? "minor" : "patch") +
                " version number");
  }
  // Numbers are parsed in order, so the first bad component names itself in the error.
  VORNIK_TRY(version.major, number(core.substr(0, first), "major"));
  VORNIK_TRY(version.minor, number(core.substr(first + 1, second - first - 1), "minor"));
  VORNIK_TRY(version.patch, number(core.substr(second + 1), "patch"));
  return version;
}

}  // namespace vornik::manifest
