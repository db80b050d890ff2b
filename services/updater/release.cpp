/*
 * Parses the update server's JSON release record. The version may be under "version" or "name" but
 * not both, and it must be a semantic version. Notes are optional, and pub_date is checked against
 * RFC 3339. The record holds either a "platforms" map of url and signature entries or a single
 * top-level url and signature. entryFor then picks the single entry or the first platform key
 * found.
 */
#include "services/updater/release.h"

#include "shell/bounded_json.h"

namespace vornik::services::updater {

namespace {

using Json = nlohmann::ordered_json;

// Integers, unsigned integers and floating-point values all fall to the default and are reported
// as "number".
const char* typeName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "boolean";
    case Json::value_t::string:
      return "string";
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "number";
  }
}

Failure invalidType(const Json& value, std::string_view expected) {
  return fail("invalid type: " + std::string(typeName(value)) + ", expected " +
              std::string(expected));
}

// A text field that may be absent or null.
Result<std::optional<std::string>> optionalText(const Json& object, const char* key) {
  const auto found = object.find(key);
  // A null value counts as absent, not as a wrong type.
  if (found == object.end() || found->is_null()) return std::optional<std::string>();
  if (!found->is_string()) return invalidType(*found, "a string");
  return std::optional<std::string>(found->get<std::string>());
}

Result<PlatformEntry> platformEntry(const Json& value) {
  if (!value.is_object()) return invalidType(value, "struct RemoteReleaseInner");
  PlatformEntry entry;
  // Both fields must be strings, checked url first, so a record missing both reports "missing
  // field `url`".
  for (const auto& [key, target] :
       {std::pair{"url", &entry.url}, {"signature", &entry.signature}}) {
    const auto found = value.find(key);
    if (found == value.end()) return fail(std::string("missing field `") + key + "`");
    if (!found->is_string()) return invalidType(*found, "a string");
    *target = found->get<std::string>();
  }
  return entry;
}

bool digits(std::string_view text, std::size_t at, std::size_t count) {
  // This check stops a read past the end. For "2024-0", the month at 5 with a count of 2 needs 7 >
  // 6 characters, so it fails.
  if (at + count > text.size()) return false;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// The caller checks the digits first. At most four digits are read, so the int cannot overflow.
int number(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// Gregorian leap years: 2024 and 2000 are leap years, 1900 is not. The month must be 1 to 12,
// which part() has already checked.
int daysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

// Reads fixed positions. In "2024-02-29T12:00:00.5+05:30", the year is at 0, month at 5, day at 8,
// hour at 11, minute at 14 and second at 17. An optional fraction follows at 19, then Z or an
// offset, and nothing after it.
Result<void> checkRfc3339(std::string_view text) {
  // full-date "T" partial-time [fraction] time-offset
  const auto part = [&](std::size_t at, std::size_t count, const char* name, int low,
                        int high) -> Result<int> {
    if (!digits(text, at, count))
      return fail(std::string("the '") + name + "' component could not be parsed");
    const int value = number(text, at, count);
    if (value < low || value > high) {
      return fail(std::string("the '") + name + "' component is out of range");
    }
    return value;
  };
  const auto separator = [&](std::size_t at, std::string_view allowed) {
    return at < text.size() && allowed.find(text[at]) != std::string_view::npos;
  };
  VORNIK_TRY(const int year, part(0, 4, "year", 0, 9999));
  if (!separator(4, "-")) return fail("a character literal was not valid");
  VORNIK_TRY(const int month, part(5, 2, "month", 1, 12));
  if (!separator(7, "-")) return fail("a character literal was not valid");
  VORNIK_TRY(const int day, part(8, 2, "day", 1, 31));
  // The day is checked against its month once both are known: 2023-02-29 fails and 2024-02-29
  // passes.
  if (day > daysIn(year, month)) return fail("the 'day' component is out of range");
  if (!separator(10, "Tt")) return fail("a character literal was not valid");
  VORNIK_TRY_VOID(part(11, 2, "hour", 0, 23));
  if (!separator(13, ":")) return fail("a character literal was not valid");
  VORNIK_TRY_VOID(part(14, 2, "minute", 0, 59));
  if (!separator(16, ":")) return fail("a character literal was not valid");
  // Up to 60 allows a leap second.
  VORNIK_TRY_VOID(part(17, 2, "second", 0, 60));
  std::size_t at = 19;
  if (separator(at, ".")) {
    ++at;
    const std::size_t start = at;
    while (digits(text, at, 1)) ++at;
    // A dot needs at least one digit after it, so "12:00:00.Z" fails.
    if (at == start) return fail("the 'subsecond' component could not be parsed");
  }
  if (separator(at, "Zz")) {
    ++at;
  } else if (separator(at, "+-")) {
    // An offset such as "+05:30" takes six characters from `at`: sign, two digits, colon, two
    // digits.
    VORNIK_TRY_VOID(part(at + 1, 2, "offset hour", 0, 23));
    if (!separator(at + 3, ":")) return fail("a character literal was not valid");
    VORNIK_TRY_VOID(part(at + 4, 2, "offset minute", 0, 59));
    at += 6;
  } else {
    // With neither Z nor a sign, the offset's absence is reported as its hour failing to parse.
    return fail("the 'offset hour' component could not be parsed");
  }
  if (at != text.size())
    return fail("unexpected trailing characters; the end of input was expected");
  return {};
}

Result<Release> parseRelease(std::string_view body) {
  VORNIK_TRY(auto json, shell::parseBoundedJson<Json>(body));
  if (!json.is_object()) return invalidType(json, "struct RemoteRelease");

  Release release;
  const auto version = json.find("version");
  const auto name = json.find("name");
  // Both keys present is refused, even though either one alone would be taken as the version.
  if (version != json.end() && name != json.end()) return fail("duplicate field `version`");
  const auto versionField = version != json.end() ? version : name;
  if (versionField == json.end()) return fail("missing field `version`");
  if (!versionField->is_string()) return invalidType(*versionField, "a semver version");
  release.versionText = versionField->get<std::string>();
  auto parsed = manifest::parseSemanticVersion(release.versionText);
  if (!parsed) return fail("invalid value for `version`: " + parsed.error());
  release.version = *parsed;

  VORNIK_TRY(release.notes, optionalText(json, "notes"));

  VORNIK_TRY(auto pubDate, optionalText(json, "pub_date"));
  // A pub_date that is present but not valid fails the whole record rather than being dropped.
  if (pubDate) {
    if (auto valid = checkRfc3339(*pubDate); !valid) {
      return fail("invalid value for `pub_date`: " + valid.error());
    }
    release.pubDate = std::move(pubDate);
  }

  const auto platforms = json.find("platforms");
  // A null "platforms" counts as absent, so the top-level url and signature are then required.
  if (platforms != json.end() && !platforms->is_null()) {
    if (!platforms->is_object()) return invalidType(*platforms, "a map");
    // A std::map sorts the keys. That does not matter here, because entries are only found by key.
    std::map<std::string, PlatformEntry> entries;
    for (const auto& [key, value] : platforms->items()) {
      VORNIK_TRY(auto entry, platformEntry(value));
      entries.emplace(key, std::move(entry));
    }
    release.platforms = std::move(entries);
  } else {
    VORNIK_TRY(auto url, optionalText(json, "url"));
    if (!url) return fail("the `url` field was not set on the updater response");
    VORNIK_TRY(auto signature, optionalText(json, "signature"));
    if (!signature) return fail("the `signature` field was not set on the updater response");
    release.single = PlatformEntry{std::move(*url), std::move(*signature)};
  }
  release.rawJson = std::move(json);
  return release;
}

// A single entry is returned whatever the keys. Otherwise the keys are tried in order, and
// parseRelease sets either `single` or `platforms`, so `platforms` is set here.
Result<PlatformEntry> entryFor(const Release& release, const std::vector<std::string>& keys) {
  if (release.single) return *release.single;
  for (const auto& key : keys) {
    const auto found = release.platforms->find(key);
    if (found != release.platforms->end()) return found->second;
  }
  // Keys "linux-x86_64-deb" and "linux-x86_64" are listed as ["linux-x86_64-deb", "linux-x86_64"].
  // No keys give "[]".
  std::string tried = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    tried += (i ? ", \"" : "\"") + keys[i] + "\"";
  }
  tried += "]";
  return fail("None of the fallback platforms `" + tried +
              "` were found in the response `platforms` object");
}

}  // namespace vornik::services::updater
