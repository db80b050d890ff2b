#include "shell/bridge_script.h"

#include <gtest/gtest.h>

namespace vornik::shell {
namespace {

TEST(BridgeScript, CarriesTheKeyAndTheOriginAsStringLiterals) {
  const auto script = bridgeScript("0123456789abcdef0123456789abcdef", "vornik://localhost");
  EXPECT_NE(script.find(R"(var ownOrigin = "vornik://localhost";)"), std::string::npos);
  EXPECT_NE(script.find(R"(var key = "0123456789abcdef0123456789abcdef";)"), std::string::npos);
  EXPECT_EQ(script.find("__VORNIK_OWN_ORIGIN__"), std::string::npos);
  EXPECT_EQ(script.find("__VORNIK_BRIDGE_KEY__"), std::string::npos);
  // A quote in a value cannot end the literal early.
  const auto odd = bridgeScript("a\"b\\", "x");
  EXPECT_NE(odd.find(R"(var key = "a\"b\\";)"), std::string::npos);
}

TEST(BridgeScript, TheRelayCarriesItsSettingsAsOneObjectLiteral) {
  const auto script = relayScript("vornik://localhost");
  EXPECT_EQ(script.find("__VORNIK_RELAY_SETTINGS__"), std::string::npos);
  EXPECT_NE(script.find(R"(var settings = {"bytesType":"application/octet-stream",)"),
            std::string::npos);
  EXPECT_NE(script.find(R"("ownOrigin":"vornik://localhost")"), std::string::npos);
  EXPECT_NE(script.find(R"("rawLimit":134217728)"), std::string::npos);
  EXPECT_NE(script.find(R"("inFlightLimit":268435456)"), std::string::npos);
  EXPECT_NE(script.find(R"("nameLimit":256)"), std::string::npos);
  EXPECT_NE(script.find(R"("headerCountLimit":32)"), std::string::npos);
  EXPECT_NE(script.find(R"("headerBytesLimit":65536)"), std::string::npos);
}

}  // namespace
}  // namespace vornik::shell
