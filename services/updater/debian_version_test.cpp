#include "services/updater/debian_version.h"

#include <gtest/gtest.h>

namespace vornik::services::updater {
namespace {

TEST(DebianVersionTest, OrdersAsDpkgDoes) {
  // Each row: the lower version first.
  const struct {
    const char* lower;
    const char* higher;
  } rows[] = {
      {"0.2.0", "0.3.0"},
      {"0.2.0", "0.10.0"},   // numbers, not text
      {"0.2.0", "0.2.0.1"},  // more parts
      {"0.2.0", "0.2.0-1"},  // a revision after none
      {"0.2.0-1", "0.2.0-2"},
      {"0.2.0-9", "0.2.0-10"},
      {"0.2.0~rc1", "0.2.0"},  // "~" before the end
      {"0.2.0~~", "0.2.0~"},
      {"0.2.0~rc1", "0.2.0~rc2"},
      {"0.2.0", "0.2.0a"},      // the end before a letter
      {"0.2.0a", "0.2.0+"},     // a letter before a sign
      {"0.2.0+b1", "0.2.0.1"},  // "+" before "."
      {"1:0.1.0", "2:0.0.1"},   // the epoch first
      {"9.9.9", "1:0.0.1"},     // no epoch is epoch 0
      // Numbers of any length.
      {"0.2.0", "0.2.00000000000000000000000000001"},
      {"99999999999999999999.0", "100000000000000000000.0"},
  };
  for (const auto& [lower, higher] : rows) {
    EXPECT_LT(compareDebianVersions(lower, higher), 0) << lower << " < " << higher;
    EXPECT_GT(compareDebianVersions(higher, lower), 0) << higher << " > " << lower;
  }
  const struct {
    const char* a;
    const char* b;
  } equal[] = {{"0.2.0", "0.2.0"}, {"0:0.2.0", "0.2.0"}, {"0.2.0-0", "0.2.0"}, {"0.02", "0.2"}};
  for (const auto& [a, b] : equal) EXPECT_EQ(compareDebianVersions(a, b), 0) << a << " = " << b;
}

TEST(DebianVersionTest, TellsAVersionFromOtherText) {
  for (const char* version : {"0.3.0", "1:0.3.0-1", "0.3.0~rc1+b2", "2.0-beta-1", "1:2:3"}) {
    EXPECT_TRUE(isDebianVersion(version)) << version;
  }
  for (const char* text : {"", "v0.3.0", "0.3.0-", "a:0.3.0", ":0.3.0", "0.3.0-1_2", "0.3 0",
                           "0.3.0\n", "0.3.0-r/1"}) {
    EXPECT_FALSE(isDebianVersion(text)) << text;
  }
}

}  // namespace
}  // namespace vornik::services::updater
