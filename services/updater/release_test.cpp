/*
 * Tests of how parseRelease reads an update server's body, how entryFor picks the entry for this
 * platform, and which dates checkRfc3339 accepts. Each table case runs the whole path: it parses
 * the body, checks the version text, notes and date as sent, then chooses with a fixed key list.
 * Failure cases pin the exact text the check reports. Texts from the JSON library are matched by
 * their beginning only.
 */
#include "services/updater/release.h"

#include <gtest/gtest.h>

namespace vornik::services::updater {
namespace {

// Order matters: the deb-specific key is tried first. So in the first case "linux-x86_64-deb" wins
// (b.deb), although "linux-x86_64" comes first in the JSON.
const std::vector<std::string> kDebKeys = {"linux-x86_64-deb", "linux-x86_64"};

// The second case takes its version from "name" in place of "version". The third uses the single
// top-level entry form: a null "notes" reads as absent, the lowercase-'t' date with fraction and
// offset is kept as sent, and the unknown "extra" array is ignored.
TEST(ReleaseRecord, ReadsPlatformsOrTheTopLevelEntry) {
  const struct {
    const char* body;
    const char* version;
    std::optional<std::string> notes, date;
    const char* url;
  } cases[] = {
      {R"({"version":"0.3.0","notes":"Faster","pub_date":"2026-05-01T09:05:07Z",
           "platforms":{"linux-x86_64":{"url":"https://d/a.deb","signature":"s1"},
                        "linux-x86_64-deb":{"url":"https://d/b.deb","signature":"s2"}}})",
       "0.3.0", "Faster", "2026-05-01T09:05:07Z", "https://d/b.deb"},
      {R"({"name":"1.0.0-rc.1","platforms":{"linux-x86_64":{"url":"https://d/c","signature":"s"}}})",
       "1.0.0-rc.1", std::nullopt, std::nullopt, "https://d/c"},
      {R"({"version":"0.2.1","url":"https://d/single.zip","signature":"s","notes":null,
           "pub_date":"2026-05-01t09:05:07.123+05:30","extra":[1,2]})",
       "0.2.1", std::nullopt, "2026-05-01t09:05:07.123+05:30", "https://d/single.zip"},
  };
  // Both steps must pass for every case, so a failure shows the error text of whichever step
  // refused.
  for (const auto& entry : cases) {
    auto release = parseRelease(entry.body);
    ASSERT_TRUE(release) << release.error();
    EXPECT_EQ(release->versionText, entry.version);
    EXPECT_EQ(release->notes, entry.notes);
    EXPECT_EQ(release->pubDate, entry.date);
    auto chosen = entryFor(*release, kDebKeys);
    ASSERT_TRUE(chosen) << chosen.error();
    EXPECT_EQ(chosen->url, entry.url);
  }
}

// An ordered_json dump gives back the keys in the order they were sent. A plain nlohmann::json
// would sort them ("a" first).
TEST(ReleaseRecord, KeepsTheServersJsonInItsOrder) {
  auto release = parseRelease(R"({"version":"0.3.0","url":"u","signature":"s","a":1})");
  ASSERT_TRUE(release);
  EXPECT_EQ(release->rawJson.dump(), R"({"version":"0.3.0","url":"u","signature":"s","a":1})");
}

// Each field is checked on its own. "name" counts as the same field as "version", so sending both
// is a duplicate, and "0.3" lacks its patch number.
TEST(ReleaseRecord, EveryFailureHasItsText) {
  const struct {
    std::string body;
    const char* text;  // the whole text, or its beginning when it ends with "..."
  } cases[] = {
      {R"({"version":"0.3.0","signature":"s"})",
       "the `url` field was not set on the updater response"},
      {R"({"version":"0.3.0","url":"u"})",
       "the `signature` field was not set on the updater response"},
      {R"({"version":"0.3.0","url":"u","signature":"s","pub_date":"yesterday"})",
       "invalid value for `pub_date`: the 'year' component could not be parsed"},
      {R"({"version":"0.3.0","url":"u","signature":"s","pub_date":"2026-02-30T00:00:00Z"})",
       "invalid value for `pub_date`: the 'day' component is out of range"},
      {R"({"version":"0.3.0","url":"u","signature":"s","pub_date":"2026-05-01T09:05:07"})",
       "invalid value for `pub_date`: the 'offset hour' component could not be parsed"},
      {R"({"version":"0.3.0","url":"u","signature":"s","pub_date":"2026-05-01 09:05:07Z"})",
       "invalid value for `pub_date`: a character literal was not valid"},
      {R"({"version":"0.3.0","url":"u","signature":"s","pub_date":"2026-05-01T24:00:00Z"})",
       "invalid value for `pub_date`: the 'hour' component is out of range"},
      {R"({"version":"0.3.0","url":"u","signature":"s","pub_date":"2026-05-01T09:05:07Zjunk"})",
       "invalid value for `pub_date`: unexpected trailing characters; the end of input was "
       "expected"},
      {R"({"url":"u","signature":"s"})", "missing field `version`"},
      {R"({"version":"0.3","url":"u","signature":"s"})",
       "invalid value for `version`: unexpected end of input while parsing patch version number"},
      {R"({"version":3,"url":"u","signature":"s"})",
       "invalid type: number, expected a semver version"},
      {R"({"version":"0.3.0","name":"0.3.0","url":"u","signature":"s"})",
       "duplicate field `version`"},
      {R"({"version":"0.3.0","notes":5,"url":"u","signature":"s"})",
       "invalid type: number, expected a string"},
      {R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":"u"}}})",
       "missing field `signature`"},
      {R"({"version":"0.3.0","platforms":[]})", "invalid type: sequence, expected a map"},
      {R"(["0.3.0"])", "invalid type: sequence, expected struct RemoteRelease"},
      {"", "[json.exception.parse_error.101] parse error..."},
      {"<html>", "[json.exception.parse_error.101] parse error..."},
      // An extra field nested 100,000 deep: refused while it is read, never built or copied.
      {R"({"version":"0.3.0","url":"u","signature":"s","extra":)" + std::string(100000, '[') +
           std::string(100000, ']') + "}",
       "JSON nested more than 64 levels deep"},
  };
  for (const auto& [body, text] : cases) {
    const auto release = parseRelease(body);
    ASSERT_FALSE(release) << body.substr(0, 80);
    const std::string expected = text;
    // A text ending in "..." is compared as a prefix, with the three dots cut off first.
    if (expected.ends_with("...")) {
      EXPECT_TRUE(release.error().starts_with(expected.substr(0, expected.size() - 3)))
          << release.error();
    } else {
      EXPECT_EQ(release.error(), expected) << body.substr(0, 80);
    }
  }
}

// The same release gives different entries depending only on the key list the caller passes.
TEST(ReleaseRecord, PlatformChoiceFallsBackThenNamesTheTriedKeys) {
  auto onlyPlain = parseRelease(
      R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":"plain","signature":"s"}}})");
  ASSERT_TRUE(onlyPlain);
  EXPECT_EQ(entryFor(*onlyPlain, kDebKeys)->url, "plain");

  auto other = parseRelease(
      R"({"version":"0.3.0","platforms":{"windows-x86_64":{"url":"w","signature":"s"}}})");
  ASSERT_TRUE(other);
  // When no key matches, the failure names every tried key, in the order they were tried.
  EXPECT_EQ(entryFor(*other, kDebKeys).error(),
            "None of the fallback platforms `[\"linux-x86_64-deb\", \"linux-x86_64\"]` were found "
            "in the response `platforms` object");
  EXPECT_EQ(entryFor(*other, {"windows-x86_64-nsis", "windows-x86_64"})->url, "w");
}

// Accepted: leap second 60, the leap day of 2024, year 0000, a negative offset, and lowercase
// 't'/'z'. Refused: 29 February 2023, month 13, minute 60, a dot with no digits, an offset without
// a colon, and a one-digit month or day.
TEST(Rfc3339, AcceptsDateTimesWithOffsets) {
  for (const char* text : {"2026-05-01T09:05:07Z", "2024-02-29T23:59:60.999999999-00:30",
                           "0000-01-01T00:00:00+23:59", "2026-12-31t00:00:00z"}) {
    EXPECT_TRUE(checkRfc3339(text)) << text;
  }
  for (const char* text :
       {"2023-02-29T00:00:00Z", "2026-13-01T00:00:00Z", "2026-05-01T09:60:00Z",
        "2026-05-01T09:05:07.Z", "2026-05-01T09:05:07+0530", "2026-5-1T09:05:07Z"}) {
    EXPECT_FALSE(checkRfc3339(text)) << text;
  }
}

}  // namespace
}  // namespace vornik::services::updater
