#include "shell/wire_contract.h"

#include <gtest/gtest.h>

namespace vornik::shell {

namespace {

TEST(WireContract, TheFormerCommandAddressesAreThePathsUnderTheCommandPrefix) {
  const std::pair<const char*, bool> cases[] = {
      {"/.ipc/plugin%3Asql%7Cselect", true},
      {"/.ipc/", true},
      {"/.ipc", false},
      {"/assets/.ipc/x", false},
      {"/%2Eipc/x", false},
      {"/", false},
  };
  for (const auto& [path, command] : cases) EXPECT_EQ(isCommandPath(path), command) << path;
}

TEST(WireContract, ABodyTypeIsOneOfTheTwoTextsExactly) {
  const std::pair<const char*, std::optional<BodyType>> cases[] = {
      {"application/json", BodyType::kJson},
      {"application/octet-stream", BodyType::kBytes},
      {"APPLICATION/OCTET-STREAM", std::nullopt},
      {"application/octet-stream; charset=binary", std::nullopt},
      {"text/plain", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, type] : cases) EXPECT_EQ(bodyTypeOf(text), type) << text;
}

TEST(WireContract, TheWakeScriptCallsTheBridgesHookOnlyWhenThereIsOne) {
  EXPECT_EQ(wakeScript(7),
            "window.__VORNIK_IPC__ && window.__VORNIK_IPC__.wake && window.__VORNIK_IPC__.wake(7)");
}

}  // namespace
}  // namespace vornik::shell
