/*
 * Builds the two page scripts from their templates by swapping quoted placeholder tokens for JSON
 * literals. bridgeScript fills in the origin, the key and the command marker. relayScript fills
 * one settings object with the wire names, body bounds and refusal texts the relay uses.
 */
#include "shell/bridge_script.h"

#include <nlohmann/json.hpp>

#include "shell/request_body.h"
#include "shell/request_head.h"
#include "shell/wire_contract.h"

namespace vornik::shell {

const std::string& bridgeScriptTemplate();
const std::string& bridgeRelayTemplate();

namespace {

// Puts `value` (JSON) in place of the quoted `token`, as a JavaScript literal.
void fill(std::string& script, std::string_view token, const nlohmann::json& value) {
  const std::string quoted = "\"" + std::string(token) + "\"";
  const auto at = script.find(quoted);
  if (at != std::string::npos) script.replace(at, quoted.size(), value.dump());
}

}  // namespace

std::string bridgeScript(std::string_view key, std::string_view ownOrigin) {
  auto script = bridgeScriptTemplate();
  fill(script, "__VORNIK_OWN_ORIGIN__", ownOrigin);
  fill(script, "__VORNIK_BRIDGE_KEY__", key);
  fill(script, "__VORNIK_COMMAND_MARKER__", kCommandMarker);
  return script;
}

std::string relayScript(std::string_view ownOrigin) {
  // The bounds and texts come from the same constants and functions the host's own checks use, so
  // the page refuses at the same byte counts with the same words.
  const nlohmann::json settings = {
      {"ownOrigin", ownOrigin},
      {"marker", kCommandMarker},
      {"handler", kCommandHandler},
      {"bytesType", kBytesType},
      {"jsonType", kJsonType},
      {"errorType", kErrorType},
      {"failureStatus", kFailureStatus},
      {"keyLimit", kMaxKeyBytes},
      {"nameLimit", kMaxCommandNameBytes},
      {"headerCountLimit", kMaxOptionHeaders},
      {"headerBytesLimit", kMaxOptionHeaderBytes},
      {"jsonLimit", kMaxJsonBodyBytes},
      {"rawLimit", kMaxRawBodyBytes},
      {"inFlightLimit", kMaxBodyBytesInFlight},
      {"texts",
       {
           {"nameTooLong", nameTooLongText()},
           {"tooManyHeaders", tooManyHeadersText()},
           {"headersTooLarge", headersTooLargeText()},
           {"jsonTooLarge", tooLargeText(kMaxJsonBodyBytes)},
           {"rawTooLarge", tooLargeText(kMaxRawBodyBytes)},
           {"inFlightTooLarge", inFlightTooLargeText()},
           {"notTextOrBytes",
            "command request bodies must be text or bytes, not a Blob, a form or a stream"},
           {"notOwnPage", "command requests come only from the application's own page"},
           {"noHost", "the host's command channel is missing"},
           {"noAnswer", "the host did not answer the command: "},
       }},
  };
  auto script = bridgeRelayTemplate();
  fill(script, "__VORNIK_RELAY_SETTINGS__", settings);
  return script;
}

}  // namespace vornik::shell
