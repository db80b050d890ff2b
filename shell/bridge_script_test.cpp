#include "shell/bridge_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "shell/request_body.h"
#include "shell/testing/script_context.h"
#include "shell/wire_contract.h"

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

// The top window of the own page, as far as the relay uses it: its listener, and the host's
// message handler, which records the name of each request it is handed and never answers (so
// that each stays in flight). `post(request)` sends a request as the page's bridge does and
// gives the relay's answer on the port, or "sent" when the relay handed it to the host.
std::string relayPage() {
  const nlohmann::json names = {
      {"origin", kServedOrigin}, {"marker", kCommandMarker}, {"handler", kCommandHandler}};
  return "var names = " + names.dump() +
         ";"
         "var window = globalThis;"
         "window.location = {origin: names.origin};"
         "var listeners = [];"
         "window.addEventListener = function (type, listener) { listeners.push(listener); };"
         "var sent = [];"
         "window.webkit = {messageHandlers: {}};"
         "window.webkit.messageHandlers[names.handler] = {postMessage: function (message) {"
         "  sent.push(message.name);"
         "  return new Promise(function () {});"
         "}};"
         "function post(request) {"
         "  var answers = [];"
         "  var data = {};"
         "  data[names.marker] = request;"
         "  var event = {data: data, source: window, origin: names.origin,"
         "      ports: [{postMessage: function (answer) { answers.push(answer); }}],"
         "      stopImmediatePropagation: function () {}};"
         "  listeners.forEach(function (listener) { listener(event); });"
         "  return answers.length ? answers[0] : 'sent';"
         "}";
}

// A request as the page's bridge writes it, of `type`, its body the value of `body`.
std::string request(std::string_view type, const std::string& body) {
  return R"({name: "plugin:sql|select", key: "k", headers: {}, type: ")" + std::string(type) +
         R"(", body: )" + body + "}";
}
std::string text(std::size_t size) { return "'x'.repeat(" + std::to_string(size) + ")"; }
std::string jsonRequest(std::size_t size) { return request(kJsonType, text(size)); }
std::string rawRequest(std::size_t size) {
  return request(kBytesType, "new Uint8Array(" + std::to_string(size) + ")");
}

// The relay as the host builds it keeps the bounds the host enforces on what it is handed: a
// body at the host's bound goes on, one byte more is refused in the page with the host's text,
// and so is a body that would take the bodies in flight past the host's bound.
TEST(BridgeScript, TheRelayKeepsTheBoundsTheHostEnforces) {
  const auto refused = [](const std::string& text) {
    return nlohmann::json{{"status", kFailureStatus}, {"type", kErrorType}, {"body", text}};
  };
  const auto jsonLimit = maxBodyBytes(BodyType::kJson);
  const auto rawLimit = maxBodyBytes(BodyType::kBytes);
  // Requests at the JSON bound (one text for all), the last one shorter, that hold the whole
  // in-flight bound.
  std::string fill = "var full = " + text(jsonLimit) + ";";
  std::size_t fillRequests = 0;
  for (std::size_t held = 0; held < kMaxBodyBytesInFlight; held += jsonLimit, ++fillRequests) {
    const auto size = std::min(jsonLimit, kMaxBodyBytesInFlight - held);
    fill += "post(" + request(kJsonType, size == jsonLimit ? "full" : text(size)) + ");";
  }
  struct Case {
    std::string what;
    bool filled;  // the in-flight bound taken up first
    std::string request;
    nlohmann::json answer;
  };
  const Case cases[] = {
      {"JSON at the bound", false, jsonRequest(jsonLimit), "sent"},
      {"JSON over the bound", false, jsonRequest(jsonLimit + 1), refused(tooLargeText(jsonLimit))},
      {"bytes over the bound", false, rawRequest(rawLimit + 1), refused(tooLargeText(rawLimit))},
      {"nothing more once the in-flight bound is full", true, jsonRequest(0), "sent"},
      {"one byte past the in-flight bound", true, jsonRequest(1), refused(inFlightTooLargeText())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    shell::testing::ScriptContext page;
    ASSERT_TRUE(page.run(relayPage()).ok());
    const auto relay = page.run(relayScript(kServedOrigin));
    ASSERT_TRUE(relay.ok()) << relay.error();
    if (c.filled) {
      const auto held = page.run(fill + "sent.length");
      ASSERT_TRUE(held.ok()) << held.error();
      ASSERT_EQ(*held, std::to_string(fillRequests));  // each of them went on to the host
    }
    const auto answer = page.run("post(" + c.request + ")");
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(nlohmann::json::parse(*answer), c.answer);
  }
}

}  // namespace
}  // namespace vornik::shell
