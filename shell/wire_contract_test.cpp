#include "shell/wire_contract.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "shell/bridge_script.h"
#include "shell/testing/script_context.h"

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

// What of a page the bridge script takes when it runs: the window at `origin`, and the message
// and body classes, which a bare script context lacks.
std::string pageAt(std::string_view origin) {
  return "var window = globalThis;"
         "window.location = {origin: " +
         nlohmann::json(origin).dump() +
         "};"
         "window.postMessage = function () {};"
         "function MessageChannel() {}"
         "function MessagePort() {}"
         "MessagePort.prototype.addEventListener = function () {};"
         "MessagePort.prototype.start = MessagePort.prototype.close = function () {};"
         "function MessageEvent() {}"
         "Object.defineProperty(MessageEvent.prototype, 'data', {get: function () {}});"
         "function Blob() {}"
         "Blob.prototype.arrayBuffer = function () {};"
         "Object.defineProperty(Blob.prototype, 'size', {get: function () {}});";
}

// The host's wake script run in a page with the real bridge script: it calls the page's hook
// with the channel's id, and, with no hook or no bridge at all, does nothing and throws nothing.
TEST(WireContract, TheWakeScriptCallsTheBridgesHookWhenThereIsOne) {
  struct Case {
    std::string_view what;
    std::string_view origin;
    std::string_view setHook;  // run after the bridge script, before the wake script
    std::string_view woken;    // the ids the hook was called with, as JSON
  };
  const Case cases[] = {
      {"a hook", kServedOrigin, "window.__VORNIK_IPC__.wake = function (id) { woken.push(id); };",
       "[7]"},
      {"the hook taken away", kServedOrigin,
       "window.__VORNIK_IPC__.wake = function (id) { woken.push(id); };"
       "window.__VORNIK_IPC__.wake = null;",
       "[]"},
      {"a hook that is no function", kServedOrigin, "window.__VORNIK_IPC__.wake = 42;", "[]"},
      {"no hook set", kServedOrigin, "", "[]"},
      {"no bridge: another origin's page", "https://example.com", "", "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    shell::testing::ScriptContext page;
    ASSERT_TRUE(page.run(pageAt(c.origin) + "var woken = [];").ok());
    const auto bridge = page.run(bridgeScript(std::string(32, 'a'), kServedOrigin));
    ASSERT_TRUE(bridge.ok()) << bridge.error();
    ASSERT_TRUE(page.run(c.setHook).ok());
    const auto woke = page.run(wakeScript(7));
    EXPECT_TRUE(woke.ok()) << woke.error();
    const auto woken = page.run("woken");
    ASSERT_TRUE(woken.ok()) << woken.error();
    EXPECT_EQ(*woken, c.woken);
  }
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

}  // namespace
}  // namespace vornik::shell
