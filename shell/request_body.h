#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "shell/bounded_json.h"
#include "shell/command.h"
#include "shell/result.h"
#include "shell/wire_contract.h"

namespace vornik::shell {

// The largest raw (byte) body a command takes: far above the largest real one, an answer-sheet
// PDF of a long test.
inline constexpr std::size_t kMaxRawBodyBytes = std::size_t{128} << 20;
// The largest JSON body: a paper, a settings row or a dialog's options are a few kilobytes; a
// parsed JSON value costs several times its text, so its bound is lower.
inline constexpr std::size_t kMaxJsonBodyBytes = std::size_t{16} << 20;
// How deep JSON arguments may nest: as deep as any JSON from outside the program.
inline constexpr std::size_t kMaxJsonDepth = kMaxOutsideJsonDepth;
// All command bodies held at once, from their arrival to their command's answer: two at the raw
// bound. Concurrent requests would otherwise hold as many times the bound as the page sends.
inline constexpr std::size_t kMaxBodyBytesInFlight = std::size_t{256} << 20;

// The body bound that applies to a request body of this type.
std::size_t maxBodyBytes(BodyType type);

// The text the page gets for a body over the bound.
std::string tooLargeText(std::size_t limit);
// The text the page gets for a body that would take the bodies in flight past their bound.
std::string inFlightTooLargeText();

// Bytes travel as text of one character per byte (U+0000 to U+00FF), here in UTF-8: appends
// the bytes of `text` to `bytes`. Fails on any other character, or once `bytes` would grow past
// `limit` (with tooLargeText).
Result<void> appendByteText(std::string_view text, Bytes& bytes, std::size_t limit);
// The text form of bytes, in UTF-8: one character per byte.
std::string byteText(const Bytes& bytes);

// True when the JSON text opens more than `limit` arrays and objects inside each other. Reads
// the text once, without recursion; brackets inside strings do not count.
bool nestsDeeperThan(std::string_view json, std::size_t limit);

// Parses JSON arguments: at most kMaxJsonDepth deep, never throws.
Result<Json> parseJsonArguments(std::string_view text);

// What a request body carries once it is read.
struct RequestBody {
  Json args = Json::object();  // the JSON record; an empty object for a raw or empty body
  std::optional<Bytes> raw;    // the bytes when the body is raw
};

// Reads a command's body as its type says: raw bytes handed on as they are, JSON parsed. `name`
// is the command's name for the error texts.
Result<RequestBody> parseRequestBody(BodyType type, Bytes body, std::string_view name);

}  // namespace vornik::shell
