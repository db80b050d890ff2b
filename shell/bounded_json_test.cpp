/*
 * Tests parseBoundedJson's depth bound. Arrays or objects nested to the limit pass, one level more
 * fails with the fixed message, and 100,000 levels fail the same way. Other parse faults keep the
 * JSON reader's own text, and ordered_json keeps key order.
 */
#include "shell/bounded_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace vornik::shell {
namespace {

// nested(3) gives "[[[1]]]".
std::string nested(std::size_t depth, std::string_view inner = "1") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

std::string nestedObjects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += R"({"a":)";
  return text + "1" + std::string(depth, '}');
}

TEST(BoundedJson, RefusesNestingBeyondTheBoundWhileReading) {
  // Only opened arrays and objects count toward the depth. {"a":[{"b":[1]}]} opens four, so a
  // limit of 4 passes and 3 fails. Brackets inside strings do not count, and a bare 7 opens none,
  // so it passes at 0.
  const std::tuple<std::string, std::size_t, bool> cases[] = {
      {nested(64), 64, true},
      {nested(65), 64, false},
      {nestedObjects(64), 64, true},
      {nestedObjects(65), 64, false},
      {R"({"a":[{"b":[1]}]})", 4, true},
      {R"({"a":[{"b":[1]}]})", 3, false},
      {R"(["[[[[[[[[[[", "{{{{{{"])", 1, true},
      {R"({"ok":1,"deep":)" + nested(3) + "}", 3, false},
      {"7", 0, true},
  };
  for (const auto& [text, limit, accepted] : cases) {
    const auto parsed = parseBoundedJson<nlohmann::json>(text, limit);
    EXPECT_EQ(parsed.ok(), accepted) << text << " limit " << limit;
    // The fixed message is checked only where the case expects a refusal.
    if (!accepted && !parsed) {
      EXPECT_EQ(parsed.error(), "JSON nested more than " + std::to_string(limit) + " levels deep");
    }
  }
}

TEST(BoundedJson, AHundredThousandLevelsFailWithoutTouchingTheStack) {
  // The shape of a hostile release record: an extra field of arrays nested 100,000 deep. Built
  // and then copied, this overflowed a worker thread's stack.
  const std::string record =
      R"({"version":"0.3.0","extra":)" + nested(100000) + R"(,"url":"u","signature":"s"})";
  for (const auto& text : {record, nestedObjects(100000)}) {
    const auto parsed = parseBoundedJson<nlohmann::ordered_json>(text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), "JSON nested more than 64 levels deep");
  }
}

TEST(BoundedJson, OtherFaultsGiveTheReadersText) {
  const auto parsed = parseBoundedJson<nlohmann::json>(R"({"a":)");
  ASSERT_FALSE(parsed);
  EXPECT_TRUE(parsed.error().starts_with("[json.exception.parse_error.101] parse error"))
      << parsed.error();
  // Empty text is a parse fault as well.
  EXPECT_FALSE(parseBoundedJson<nlohmann::json>(""));
}

TEST(BoundedJson, KeepsEveryValueAndTheKeyOrderWhenAsked) {
  const std::string text = R"({"z":[1,{"b":null,"a":"x"}],"y":true,"x":2.5})";
  const auto ordered = parseBoundedJson<nlohmann::ordered_json>(text);
  ASSERT_TRUE(ordered) << ordered.error();
  // The dump matches the input exactly only because ordered_json keeps keys in the order they
  // came.
  EXPECT_EQ(ordered->dump(), text);
  const auto plain = parseBoundedJson<nlohmann::json>(text);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(*plain, nlohmann::json::parse(text));
}

}  // namespace
}  // namespace vornik::shell
