#include "services/updater/semver_order.h"

#include <gtest/gtest.h>

namespace vornik::services::updater {
namespace {

TEST(VersionOrder, FollowsSemanticVersionPrecedenceThenBuildMetadata) {
  const struct {
    const char* lower;
    const char* higher;
  } cases[] = {
      {"0.2.0", "0.2.1"},
      {"0.2.9", "0.10.0"},
      {"0.99.99", "1.0.0"},
      {"0.2.0-rc.1", "0.2.0"},  // a pre-release is lower than its release
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},  // numeric before alphanumeric
      {"1.0.0-alpha.beta", "1.0.0-beta"},
      {"1.0.0-beta", "1.0.0-beta.2"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},  // numbers by value, not as text
      {"1.0.0-beta.11", "1.0.0-rc.1"},
      {"1.0.0-rc.1", "1.0.0"},
      {"1.0.0-99999999999999999999999", "1.0.0-100000000000000000000000"},
      {"0.2.0", "0.2.0+build"},  // no build metadata is lowest
      {"0.2.0+build.1", "0.2.0+build.2"},
      {"0.2.0+9", "0.2.0+10"},
      {"0.2.0+1", "0.2.0+01"},  // equal values: the longer text last
      {"0.2.0+a", "0.2.0+a.b"},
      {"0.2.0-rc.1+zzz", "0.2.0-rc.2+aaa"},  // pre-release decides before build metadata
  };
  for (const auto& [lowerText, higherText] : cases) {
    const auto lower = manifest::parseSemanticVersion(lowerText);
    const auto higher = manifest::parseSemanticVersion(higherText);
    ASSERT_TRUE(lower && higher) << lowerText << " " << higherText;
    EXPECT_LT(compareVersions(*lower, *higher), 0) << lowerText << " < " << higherText;
    EXPECT_GT(compareVersions(*higher, *lower), 0) << higherText << " > " << lowerText;
    EXPECT_EQ(compareVersions(*lower, *lower), 0) << lowerText;
  }
}

}  // namespace
}  // namespace vornik::services::updater
