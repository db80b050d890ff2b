#include "services/sql/rows_writer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

namespace vornik::services::sql {
namespace {

// What the page received before answers were written while stepping: the JSON library's text.
std::string libraryText(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string written(const std::string& text) {
  std::string out;
  EXPECT_TRUE(appendJsonString(out, text, SIZE_MAX));
  return out;
}

TEST(AppendJsonString, WritesWhatTheJsonLibraryWrites) {
  const std::vector<std::string> cases = {
      "",
      "plain",
      "quote \" backslash \\ slash /",
      std::string("\0\x01\x1f\x7f\b\f\n\r\t", 9),
      "डेमो अभ्यर्थी",
      "\xC2\x80\xC2\x9F",       // C1 controls stay as they are
      "\xF0\x9F\x98\x80",       // outside the basic plane
      "\xFF",                   // never a UTF-8 byte
      "a\x80z",                 // a lone continuation byte
      "\xC3",                   // cut short at the end
      "\xE0\x80\x80",           // overlong
      "\xED\xA0\x80",           // a surrogate
      "\xF4\x90\x80\x80",       // above U+10FFFF
      "\xE2\x82x\xE2\x82\xAC",  // broken, then whole
      "\xF0\x9F\x98",           // cut short inside four bytes
      "\xC0\xAF\xC1\xBF",       // leads that never start a sequence
  };
  for (const auto& text : cases) EXPECT_EQ(written(text), libraryText(text)) << libraryText(text);

  // Random bytes, weighted towards the ones that start, continue and break sequences.
  std::mt19937 random(13);
  const std::string alphabet = "a\"\\\n\x01\x80\xBF\xC2\xDF\xE0\xED\xEF\xF0\xF4\xF5\xFF\xA0\x9F";
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const auto length = random() % 12;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    ASSERT_EQ(written(text), libraryText(text)) << libraryText(text);
  }
}

TEST(AppendJsonString, StopsOnceTheTextPassesTheLimit) {
  std::string out;
  EXPECT_FALSE(appendJsonString(out, std::string(1 << 20, '\x01'), 1000));
  // It noticed within one stretch of input, long before the six bytes per character it writes.
  EXPECT_LT(out.size(), std::size_t{1} << 20);
}

}  // namespace
}  // namespace vornik::services::sql
