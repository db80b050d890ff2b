/*
 * Bounds and reads command request bodies. A raw body travels as byte text, one UTF-8 character
 * per byte: appendByteText turns that text back into bytes under a size limit, and byteText
 * produces it. A JSON body goes through parseJsonArguments, which scans the nesting depth before
 * it parses. parseRequestBody picks between the two by body type, and the text helpers give the
 * page its messages for bodies over the bounds.
 */
#include "shell/request_body.h"

#include <string>

namespace vornik::shell {

std::size_t maxBodyBytes(BodyType type) {
  return type == BodyType::kBytes ? kMaxRawBodyBytes : kMaxJsonBodyBytes;
}

// The limit is shown in whole MiB, rounded down: 128 << 20 gives "128 MiB".
std::string tooLargeText(std::size_t limit) {
  return "command request too large: its body is over the limit of " + std::to_string(limit >> 20) +
         " MiB";
}

std::string inFlightTooLargeText() {
  return "command requests in flight would hold more than " +
         std::to_string(kMaxBodyBytesInFlight >> 20) +
         " MiB together; send this one once earlier ones have been answered";
}

Result<void> appendByteText(std::string_view text, Bytes& bytes, std::size_t limit) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    unsigned char byte = lead;
    if (lead >= 0x80) {
      // U+0080 to U+00FF are the two-byte forms C2 80 to C3 BF.
      const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
      if ((lead != 0xC2 && lead != 0xC3) || (next & 0xC0) != 0x80) {
        return fail("a byte text holds a character beyond U+00FF");
      }
      // The low two bits of the lead and the low six of the next byte rebuild the byte: C3 BF
      // gives 0x03 << 6 | 0x3F = 0xFF, and C2 80 gives 0x80.
      byte = static_cast<unsigned char>(((lead & 0x03) << 6) | (next & 0x3F));
      ++i;
    }
    // The check comes before each append, so text of exactly limit bytes passes and only the byte
    // past it fails; with a limit of 3, "abcd" fails on the d.
    if (bytes.size() >= limit) return fail(tooLargeText(limit));
    bytes.push_back(byte);
  }
  return {};
}

std::string byteText(const Bytes& bytes) {
  std::string text;
  // This is a lower bound: bytes from 0x80 up take two characters each.
  text.reserve(bytes.size());
  for (const auto byte : bytes) {
    if (byte < 0x80) {
      text.push_back(static_cast<char>(byte));
    } else {
      text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return text;
}

bool nestsDeeperThan(std::string_view json, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (inString) {
      if (c == '\\') {
        ++i;  // the escaped character never ends the string
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

Result<Json> parseJsonArguments(std::string_view text) {
  // Copies, comparisons and dump() of a JSON value recurse once per level, so a deep value
  // would overflow a worker's stack long after parsing; refuse it before it exists.
  if (nestsDeeperThan(text, kMaxJsonDepth)) {
    return fail("JSON nested more than " + std::to_string(kMaxJsonDepth) + " levels deep");
  }
  auto parsed = Json::parse(text.begin(), text.end(), nullptr, false);
  if (parsed.is_discarded()) return fail("invalid JSON");
  return parsed;
}

Result<RequestBody> parseRequestBody(BodyType type, Bytes body, std::string_view name) {
  RequestBody parsed;
  if (type == BodyType::kBytes) {
    parsed.raw = std::move(body);
    return parsed;
  }
  // An empty JSON body keeps the empty object as its arguments instead of failing as invalid JSON.
  if (body.empty()) return parsed;
  const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  auto args = parseJsonArguments(text);
  if (!args) return fail(args.error() + " in the arguments of " + std::string(name));
  parsed.args = std::move(args).value();
  return parsed;
}

}  // namespace vornik::shell
