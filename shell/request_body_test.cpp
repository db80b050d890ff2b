/*
 * Tests the body helpers. A raw body passes through untouched, and JSON nesting is counted outside
 * strings only and refused at parse time. Malformed JSON and an empty body are told apart. Byte
 * text round-trips all 256 byte values, and other characters and bytes past the limit are refused.
 */
#include "shell/request_body.h"

#include <gtest/gtest.h>

#include <string>

namespace vornik::shell {
namespace {

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Wraps inner in depth brackets on each side: nested(2) is [[1]], which nests two levels.
std::string nested(std::size_t depth, std::string_view inner = "1") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(RequestBody, ARawBodyIsNotReadAsJson) {
  auto body = parseRequestBody(BodyType::kBytes, bytesOf("%PDF-1.7"), "plugin:x|y");
  ASSERT_TRUE(body.ok()) << body.error();
  ASSERT_TRUE(body->raw.has_value());
  EXPECT_EQ(*body->raw, bytesOf("%PDF-1.7"));
  EXPECT_EQ(body->args, Json::object());
}

TEST(RequestBody, CountsNestingOutsideStringsOnly) {
  // In the sixth case the escaped quote keeps the string open over its brackets. In the seventh,
  // the escaped backslash lets the quote close the string, so the outer array and [[1]] reach
  // depth three, past the limit of two.
  const std::tuple<std::string, std::size_t, bool> cases[] = {
      {nested(64), 64, false},
      {nested(65), 64, true},
      {R"({"a":[{"b":[1]}]})", 4, false},
      {R"({"a":[{"b":[1]}]})", 3, true},
      {R"(["[[[[[[[[[[", "{{{{{{"])", 1, false},
      {R"(["\"[[[[", "]"])", 1, false},
      {R"(["\\", [[1]]])", 2, true},
      {"]]]][[", 2, false},
      {"", 0, false},
  };
  for (const auto& [text, limit, deeper] : cases) {
    EXPECT_EQ(nestsDeeperThan(text, limit), deeper) << text << " limit " << limit;
  }
}

TEST(RequestBody, RefusesDeepArgumentsAtParseTime) {
  // The shape that overflowed a worker: sql values, and an fs handle, 50,000 levels deep.
  const std::string deepValues =
      R"({"db":"sqlite:x.db","query":"SELECT 1","values":)" + nested(50000) + "}";
  // Both wrappers add levels: the values object holds 50,000 arrays, and the rid object holds
  // 50,000 arrays plus the inner {}, each far past 64.
  const std::string deepRid = R"({"rid":)" + nested(50000, "{}") + "}";
  for (const auto& text : {deepValues, deepRid}) {
    auto body = parseRequestBody(BodyType::kJson, bytesOf(text), "plugin:sql|select");
    ASSERT_FALSE(body.ok());
    EXPECT_EQ(body.error(),
              "JSON nested more than 64 levels deep in the arguments of plugin:sql|select");
  }
  // The wrapping object plus 63 arrays makes 64 levels, exactly the bound, so it parses.
  auto fine = parseRequestBody(BodyType::kJson, bytesOf(R"({"values":)" + nested(63) + "}"),
                               "plugin:sql|select");
  ASSERT_TRUE(fine.ok()) << fine.error();
}

TEST(RequestBody, ReadsJsonAndReportsWhatIsNot) {
  auto json = parseRequestBody(BodyType::kJson, bytesOf(R"({"a":1})"), "plugin:x|y");
  ASSERT_TRUE(json.ok());
  EXPECT_EQ(json->args, Json({{"a", 1}}));
  EXPECT_FALSE(json->raw.has_value());

  // An empty body succeeds with empty arguments, while broken text fails with the command name
  // appended to the error.
  auto empty = parseRequestBody(BodyType::kJson, {}, "plugin:x|y");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->args, Json::object());

  auto broken = parseRequestBody(BodyType::kJson, bytesOf("{not json"), "plugin:x|y");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error(), "invalid JSON in the arguments of plugin:x|y");
}

TEST(RequestBody, RawBodiesMayBeLargerThanJsonBodies) {
  EXPECT_EQ(maxBodyBytes(BodyType::kBytes), kMaxRawBodyBytes);
  EXPECT_EQ(maxBodyBytes(BodyType::kJson), kMaxJsonBodyBytes);
  // An answer sheet of a long test is tens of megabytes.
  EXPECT_GE(kMaxRawBodyBytes, std::size_t{100} << 20);
  EXPECT_EQ(tooLargeText(kMaxRawBodyBytes),
            "command request too large: its body is over the limit of 128 MiB");
}

TEST(RequestBody, BytesTravelAsTextOfOneCharacterPerByte) {
  Bytes every;
  for (int byte = 0; byte < 256; ++byte) every.push_back(static_cast<std::uint8_t>(byte));
  const auto text = byteText(every);
  // Bytes 0x00 to 0x7F take one character each and 0x80 to 0xFF take two, so 256 bytes make 384
  // characters.
  EXPECT_EQ(text.size(), 128u + 2 * 128u);
  // Below 0x80 each byte's character sits at its own index, so index 0x41 holds A.
  EXPECT_EQ(text.substr(0x41, 1), "A");
  EXPECT_EQ(text.substr(text.size() - 2), "\xC3\xBF");  // U+00FF
  Bytes back;
  ASSERT_TRUE(appendByteText(text, back, every.size()));
  EXPECT_EQ(back, every);

  // Appends, for a body that comes in pieces.
  ASSERT_TRUE(appendByteText("\xC2\x80", back, every.size() + 1));
  EXPECT_EQ(back.size(), 257u);
  EXPECT_EQ(back.back(), 0x80);
}

TEST(RequestBody, ByteTextRefusesOtherCharactersAndBytesPastTheLimit) {
  const std::string beyond = "a byte text holds a character beyond U+00FF";
  const std::pair<std::string, std::string> cases[] = {
      {"\xC4\x80", beyond},      // U+0100
      {"\xE2\x82\xAC", beyond},  // the euro sign
      {"\xC3", beyond},          // cut short
      {"\xC3\x41", beyond},      // not a continuation
      {"\x80", beyond},          // a continuation alone
      {"abcd", tooLargeText(3)},
  };
  for (const auto& [text, why] : cases) {
    Bytes bytes;
    // Every case uses a limit of 3, so only "abcd" reaches it; the others fail on their characters
    // first.
    auto read = appendByteText(text, bytes, 3);
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error(), why) << text;
  }
  Bytes exact;
  EXPECT_TRUE(appendByteText("abc", exact, 3));
  EXPECT_EQ(inFlightTooLargeText(),
            "command requests in flight would hold more than 256 MiB together; send this one "
            "once earlier ones have been answered");
}

}  // namespace
}  // namespace vornik::shell
