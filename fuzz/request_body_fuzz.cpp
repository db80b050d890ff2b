// The command request as the host reads it: body type, JSON arguments with their depth bound,
// raw bytes in their text form, and the origin the request comes from.
#include "fuzz/fuzz_support.h"
#include "shell/request_body.h"
#include "shell/request_origin.h"
#include "shell/wire_contract.h"

using namespace vornik::shell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = textOf(data, size);
  // The first line is the body type (and a Referer), the rest the body.
  const auto newline = text.find('\n');
  const auto type = text.substr(0, newline);
  const auto rest =
      newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
  Bytes body(rest.begin(), rest.end());

  auto parsed =
      parseRequestBody(bodyTypeOf(type).value_or(BodyType::kJson), body, "plugin:fuzz|body");
  if (parsed.ok() && !parsed->raw) {
    // What passed the depth bound is safe to copy and write out: both recurse per level.
    const Json copy = parsed->args;
    FUZZ_EXPECT(copy == parsed->args);
    (void)copy.dump(-1, ' ', false, Json::error_handler_t::replace);
    FUZZ_EXPECT(!nestsDeeperThan(rest, kMaxJsonDepth));
  }
  if (parsed.ok() && parsed->raw) FUZZ_EXPECT(*parsed->raw == body);

  const std::string origin = originOf(type);
  FUZZ_EXPECT(origin == "null" || origin.find("://") != std::string::npos);
  const Headers headers = {{"referer", std::string(type)}};
  (void)requestOrigin(std::string(kServedOrigin) + "/", headers, kServedOrigin);
  // The same input as a raw body's text form: read back, it gives the bytes it was made of.
  Bytes fromText;
  if (appendByteText(rest, fromText, kMaxRawBodyBytes)) FUZZ_EXPECT(byteText(fromText) == rest);
  Bytes roundTrip;
  FUZZ_EXPECT(appendByteText(byteText(body), roundTrip, kMaxRawBodyBytes).ok());
  FUZZ_EXPECT(roundTrip == body);
  return 0;
}
