/*
 * Orders two parsed semantic versions. The three numbers are compared first, then the pre-release
 * and then the build metadata, each as dot-separated identifiers. Numeric identifiers are compared
 * as digit text, never converted, so values longer than any integer type still order by value.
 * Every helper answers -1, 0 or 1.
 */
#include "services/updater/semver_order.h"

#include <algorithm>
#include <string_view>

namespace vornik::services::updater {

namespace {

bool isNumeric(std::string_view text) {
  // An empty identifier is not numeric, so it sorts among the alphanumeric ones.
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int sign(int value) { return (value > 0) - (value < 0); }

// Numeric identifiers compare by value (any length; build metadata may have leading zeros),
// numeric ones sort before alphanumeric ones, alphanumeric ones compare as ASCII.
int compareIdentifier(std::string_view a, std::string_view b) {
  const bool numericA = isNumeric(a), numericB = isNumeric(b);
  if (numericA && numericB) {
    // Leading zeros are stripped, and an all-zero text becomes empty, because the min clamps npos
    // to the size. So "0" and "00" both strip to an empty view and compare equal here.
    const auto stripA = a.substr(std::min(a.find_first_not_of('0'), a.size()));
    const auto stripB = b.substr(std::min(b.find_first_not_of('0'), b.size()));
    // After stripping, the longer digit text is the larger value: "11" beats "2".
    if (stripA.size() != stripB.size()) return stripA.size() < stripB.size() ? -1 : 1;
    if (const int order = sign(stripA.compare(stripB)); order != 0) return order;
    // Equal values fall back to the raw length: "1" against "01" gives -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  }
  if (numericA != numericB) return numericA ? -1 : 1;
  return sign(a.compare(b));
}

// Dot-separated identifiers, one by one; a shorter list that is a prefix is lower.
int compareIdentifiers(std::string_view a, std::string_view b) {
  while (true) {
    const auto dotA = a.find('.'), dotB = b.find('.');
    if (const int order = compareIdentifier(a.substr(0, dotA), b.substr(0, dotB)); order != 0) {
      return order;
    }
    const bool endA = dotA == std::string_view::npos, endB = dotB == std::string_view::npos;
    // A list that ends first is lower when the other goes on. "alpha" against "alpha.1" ties on
    // "alpha", then gives -1.
    if (endA || endB) return endA == endB ? 0 : (endA ? -1 : 1);
    a.remove_prefix(dotA + 1);
    b.remove_prefix(dotB + 1);
  }
}

int compareNumber(std::uint64_t a, std::uint64_t b) { return a == b ? 0 : (a < b ? -1 : 1); }

}  // namespace

int compareVersions(const SemanticVersion& a, const SemanticVersion& b) {
  if (const int order = compareNumber(a.major, b.major); order != 0) return order;
  if (const int order = compareNumber(a.minor, b.minor); order != 0) return order;
  if (const int order = compareNumber(a.patch, b.patch); order != 0) return order;
  // Only one side has a pre-release: that side is lower, so "1.0.0-rc.1" sorts below "1.0.0".
  if (a.preRelease.empty() != b.preRelease.empty()) return a.preRelease.empty() ? 1 : -1;
  if (!a.preRelease.empty()) {
    if (const int order = compareIdentifiers(a.preRelease, b.preRelease); order != 0) return order;
  }
  // Only one side has build metadata: the side without it is lower.
  if (a.buildMetadata.empty() != b.buildMetadata.empty()) return a.buildMetadata.empty() ? -1 : 1;
  if (a.buildMetadata.empty()) return 0;
  return compareIdentifiers(a.buildMetadata, b.buildMetadata);
}

}  // namespace vornik::services::updater
