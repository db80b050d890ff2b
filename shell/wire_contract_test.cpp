#include "shell/wire_contract.h"

#include <gtest/gtest.h>

namespace vornik::shell {
namespace {

TEST(WireContract, ACommandAddressIsTheServedOriginItselfWithTheCommandPrefix) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"vornik://localhost/.ipc/plugin%3Asql%7Cselect", "plugin:sql|select"},
      {"vornik://localhost/.ipc/foo", "foo"},
      {"vornik://localhost/.ipc/", ""},
      // A query or fragment is not part of the name; an encoded "?" is.
      {"vornik://localhost/.ipc/plugin%3Aapp%7Cversion?x=1", "plugin:app|version"},
      {"vornik://localhost/.ipc/plugin%3Aapp%7Cversion#top", "plugin:app|version"},
      {"vornik://localhost/.ipc/a%3Fb", "a?b"},
      // Another host, port or user of the scheme is not the served origin: the page's guard
      // against Blob bodies does not cover it.
      {"vornik://localhost:1/.ipc/plugin%3Aapp%7Cversion", std::nullopt},
      {"vornik://localhost.evil/.ipc/plugin%3Aapp%7Cversion", std::nullopt},
      {"vornik://user@localhost/.ipc/plugin%3Aapp%7Cversion", std::nullopt},
      {"vornik://other/.ipc/plugin%3Aapp%7Cversion", std::nullopt},
      // Not the command prefix.
      {"vornik://localhost/", std::nullopt},
      {"vornik://localhost/.ipc", std::nullopt},
      {"vornik://localhost/assets/.ipc/x", std::nullopt},
      {"vornik://localhost/%2Eipc/x", std::nullopt},
      {"http://localhost/.ipc/x", std::nullopt},
  };
  for (const auto& [address, name] : cases) {
    EXPECT_EQ(commandNameOf(address), name) << address;
  }
}

}  // namespace
}  // namespace vornik::shell
