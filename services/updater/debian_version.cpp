/*
 * Parses, checks and orders Debian package versions. split cuts a version into epoch, upstream and
 * revision, and both isDebianVersion and compareDebianVersions build on it. compareParts walks two
 * strings in turns: first a run of non-digits weighed character by character through weight, then
 * a run of digits compared through compareNumbers. Digit runs are compared as text after their
 * leading zeros are dropped, so numbers of any length compare correctly and are never converted to
 * integers.
 */
#include "services/updater/debian_version.h"

#include <algorithm>

namespace vornik::services::updater {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

struct Parts {
  std::string_view epoch, upstream, revision;
};

// The epoch ends at the first colon, the revision starts after the last hyphen.
Parts split(std::string_view version) {
  // Parts that are absent stay empty views. An empty epoch or revision compares equal to "0",
  // because compareNumbers strips both down to nothing.
  Parts parts;
  if (const auto colon = version.find(':'); colon != std::string_view::npos) {
    parts.epoch = version.substr(0, colon);
    version.remove_prefix(colon + 1);
  }
  // Using rfind means "2.0-beta-1" splits into upstream "2.0-beta" and revision "1".
  if (const auto hyphen = version.rfind('-'); hyphen != std::string_view::npos) {
    parts.revision = version.substr(hyphen + 1);
    version = version.substr(0, hyphen);
  }
  parts.upstream = version;
  return parts;
}

// Where a character sorts in a run of non-digits: "~" first, then the end of the text (and a
// digit, which ends the run), then letters, then every other sign.
int weight(std::string_view text, std::size_t at) {
  // A digit and the end both weigh 0 and "~" weighs -1, so "0.2.0~rc1" sorts below "0.2.0".
  // Letters weigh their character code, at most 122, and every other sign weighs its code plus
  // 256, so "+" (299) sorts above any letter.
  if (at >= text.size() || isDigit(text[at])) return 0;
  const char c = text[at];
  if (c == '~') return -1;
  if (isLetter(c)) return static_cast<unsigned char>(c);
  return static_cast<unsigned char>(c) + 256;
}

// Compares two runs of digits as numbers of any length.
int compareNumbers(std::string_view a, std::string_view b) {
  // Leading zeros are dropped, and an all-zero run becomes empty through the min. After that the
  // longer run is the larger number, and runs of equal length compare as text. Example:
  // "00000000000000000000000000001" becomes "1", which beats the empty run left from "0".
  a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
  b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // The sign of compare is folded to -1, 0 or 1.
  return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

// Moves `at` past the digits it returns. If no digit is there, the result is an empty run, which
// compareNumbers treats as zero.
std::string_view digitsAt(std::string_view text, std::size_t& at) {
  const auto start = at;
  while (at < text.size() && isDigit(text[at])) ++at;
  return text.substr(start, at - start);
}

int compareParts(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    // The loop runs while either side still has a non-digit. A side that has reached a digit or
    // its end weighs 0 and does not move. Example: "~" against the end gives -1 - 0, so the side
    // with "~" is lower.
    while ((i < a.size() && !isDigit(a[i])) || (j < b.size() && !isDigit(b[j]))) {
      const int difference = weight(a, i) - weight(b, j);
      if (difference != 0) return difference < 0 ? -1 : 1;
      if (i < a.size() && !isDigit(a[i])) ++i;
      if (j < b.size() && !isDigit(b[j])) ++j;
    }
    // A run of digits missing on one side counts as zero, so "0.2.0-0" equals "0.2.0".
    if (const int numbers = compareNumbers(digitsAt(a, i), digitsAt(b, j)); numbers != 0) {
      return numbers;
    }
  }
  return 0;
}

bool allOf(std::string_view text, bool (*allowed)(char)) {
  return std::all_of(text.begin(), text.end(), allowed);
}

}  // namespace

bool isDebianVersion(std::string_view text) {
  const auto parts = split(text);
  // split leaves the epoch empty both when there is no colon and for ":0.3.0", so the colon is
  // looked for in the whole text.
  const bool hasEpoch = text.find(':') != std::string_view::npos;
  const bool hasRevision = text.find('-') != std::string_view::npos;
  if (hasEpoch && (parts.epoch.empty() || !allOf(parts.epoch, isDigit))) return false;
  // The upstream part may hold "-" and ":" because split cuts at the first colon and the last
  // hyphen. For example, "1:2:3" has epoch "1" and upstream "2:3".
  if (parts.upstream.empty() || !isDigit(parts.upstream.front())) return false;
  if (!allOf(parts.upstream, [](char c) {
        return isDigit(c) || isLetter(c) || c == '.' || c == '+' || c == '~' || c == '-' ||
               c == ':';
      })) {
    return false;
  }
  // A trailing hyphen, as in "0.3.0-", leaves an empty revision, and that is refused.
  if (hasRevision && parts.revision.empty()) return false;
  return allOf(parts.revision, [](char c) {
    return isDigit(c) || isLetter(c) || c == '.' || c == '+' || c == '~';
  });
}

// The inputs are not checked here. Text that fails isDebianVersion is still split and compared by
// the same rules.
int compareDebianVersions(std::string_view a, std::string_view b) {
  const auto left = split(a);
  const auto right = split(b);
  if (const int epoch = compareNumbers(left.epoch, right.epoch); epoch != 0) return epoch;
  if (const int upstream = compareParts(left.upstream, right.upstream); upstream != 0) {
    return upstream;
  }
  return compareParts(left.revision, right.revision);
}

}  // namespace vornik::services::updater
