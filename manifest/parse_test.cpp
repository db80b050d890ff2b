// The three parse steps of the manifest (URL, version, glob is in glob_test.cpp), Base64 and
// the fatal report.
#include <gtest/gtest.h>

#include "manifest/base64.h"
#include "manifest/fatal.h"
#include "manifest/url.h"
#include "manifest/version.h"

namespace vornik::manifest {
namespace {

// Checks that the application's own version parses into three numbers with empty pre-release and
// build metadata.
TEST(SemanticVersion, ParsesTheApplicationVersion) {
  auto version = parseSemanticVersion("0.2.0");
  ASSERT_TRUE(version.ok()) << version.error();
  EXPECT_EQ(*version, (SemanticVersion{0, 2, 0, "", ""}));
}

TEST(SemanticVersion, ParsesPreReleaseAndBuildMetadata) {
  // The pre-release may contain a hyphen after its first one. Build metadata may have a
  // leading-zero numeric part such as "007", which is refused only in pre-releases.
  auto version = parseSemanticVersion("1.20.300-rc.1.x-y+build.007.z");
  ASSERT_TRUE(version.ok()) << version.error();
  EXPECT_EQ(*version, (SemanticVersion{1, 20, 300, "rc.1.x-y", "build.007.z"}));
  // The largest 64-bit value is still accepted as a component.
  EXPECT_EQ(parseSemanticVersion("18446744073709551615.0.0")->major, 18446744073709551615ull);
}

TEST(SemanticVersion, RefusesMalformedText) {
  // Each input is refused for one reason: too few or too many parts, leading zeros, surrounding
  // text, an empty identifier, a numeric pre-release with a leading zero, "_" in metadata, 64-bit
  // overflow, or a leading "-" that leaves no core numbers.
  for (const char* bad : {"", "0.2", "0", "0.2.0.1", "00.2.0", "0.02.0", "0.2.00", "v0.2.0",
                          " 0.2.0", "0.2.0 ", "0.2.x", "0..0", "0.2.0-", "0.2.0-01", "0.2.0-a..b",
                          "0.2.0+", "0.2.0+a_b", "18446744073709551616.0.0", "-1.0.0"}) {
    EXPECT_FALSE(parseSemanticVersion(bad).ok()) << '"' << bad << '"';
  }
}

TEST(Url, ParsesTheDevelopmentAddress) {
  auto url = parseUrl("http://localhost:1420/");
  ASSERT_TRUE(url.ok()) << url.error();
  EXPECT_EQ(url->scheme, "http");
  EXPECT_EQ(url->host, "localhost");
  // 1420 is not the default port for http, so it is kept and shows in the origin.
  EXPECT_EQ(url->port, std::optional<std::uint16_t>(1420));
  EXPECT_EQ(url->path, "/");
  EXPECT_FALSE(url->query.has_value());
  EXPECT_EQ(url->origin(), "http://localhost:1420");
  EXPECT_EQ(url->serialize(), "http://localhost:1420/");
}

TEST(Url, Normalises) {
  // Scheme and host are lowered, port 80 is dropped as http's default, and the empty path becomes
  // "/".
  EXPECT_EQ(parseUrl("HTTP://LocalHost:80")->serialize(), "http://localhost/");
  EXPECT_EQ(parseUrl("https://a.example:443/x?q=1#f")->serialize(), "https://a.example/x?q=1#f");
  EXPECT_EQ(parseUrl("vornik://localhost")->origin(), "vornik://localhost");
  // Without "//" there is no authority, so everything after the colon is path.
  EXPECT_EQ(parseUrl("mailto:someone@example.com")->path, "someone@example.com");
  // The brackets stay part of an IPv6 host.
  EXPECT_EQ(parseUrl("http://[::1]:8080/")->host, "[::1]");
}

TEST(Url, RefusesMalformedAddresses) {
  for (const char* bad :
       {"", "//localhost/", "1http://x/", "http://", "http:///x", "http://local host/",
        "http://localhost:99999/", "http://localhost:12a/", "http://[::1/", "ht tp://x/", "http:x",
        "http://a:80:80/", "vornik://localhost:1:2/", "http://user@a:b:1/"}) {
    EXPECT_FALSE(parseUrl(bad).ok()) << '"' << bad << '"';
  }
}

// Covers case folding, a dropped default port, no authority, an empty file host, userinfo, and
// "a@b" userinfo split at the last "@".
TEST(Url, WritingOutAndParsingAgainGivesTheSameUrl) {
  for (const char* text : {"http://localhost:1420/", "HTTP://LocalHost:80", "vornik://localhost",
                           "mailto:someone@example.com", "http://[::1]:8080/a?b#c", "file:///tmp/x",
                           "https://u:p@a.example/x", "x://a@b@c/"}) {
    const auto first = parseUrl(text);
    ASSERT_TRUE(first.ok()) << text;
    const auto again = parseUrl(first->serialize());
    ASSERT_TRUE(again.ok()) << text;
    EXPECT_EQ(*again, *first) << text;
  }
}

// Includes one- and two-byte padding and a non-text input with a zero byte.
TEST(Base64, Rfc4648Vectors) {
  EXPECT_EQ(base64Encode(""), "");
  EXPECT_EQ(base64Encode("f"), "Zg==");
  EXPECT_EQ(base64Encode("fo"), "Zm8=");
  EXPECT_EQ(base64Encode("foo"), "Zm9v");
  EXPECT_EQ(base64Encode("foob"), "Zm9vYg==");
  EXPECT_EQ(base64Encode("fooba"), "Zm9vYmE=");
  EXPECT_EQ(base64Encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(base64Encode(std::string("\xff\xfe\x00", 3)), "//4A");
}

TEST(Fatal, ReportNamesTheSourcePosition) {
  // The report puts a fixed source position before the message and the error text, joined by ": ".
  EXPECT_EQ(fatalReport("failed to parse the version", "bad"),
            "src/lib:42:14: failed to parse the version: bad");
  try {
    (void)orFatal(parseSemanticVersion("0.2"), "failed to parse the version");
    FAIL() << "no exception";
  } catch (const FatalManifestError& error) {
    EXPECT_EQ(std::string(error.what()),
              "src/lib:42:14: failed to parse the version: unexpected end of input while parsing "
              "patch version number");
  }
  // On success orFatal returns the parsed value itself.
  EXPECT_EQ(orFatal(parseSemanticVersion("0.2.0"), "x").minor, 2u);
}

}  // namespace
}  // namespace vornik::manifest
