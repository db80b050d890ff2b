/*
 * Tests the option and handle parsers by their exact results and exact error texts. Write options
 * are fed through the header path, so header spellings, JSON syntax and the nesting bound are
 * covered as well as each option. Open options are fed as parsed JSON, with rows giving the
 * expected access flags. The remaining cases pin down which handle texts count as whole numbers.
 */
#include "services/fs/file_options.h"

#include <gtest/gtest.h>

#include "shell/command.h"

namespace vornik::services::fs {
namespace {

TEST(WriteOptionsHeader, MeansNoneWhenMissingEmptyNullOrUndefined) {
  // "{}" sits among the empty spellings: an empty record gives the same defaults as no header.
  for (const auto& header :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("null"), std::optional<std::string>("undefined"),
        std::optional<std::string>("{}")}) {
    const auto options = parseWriteOptionsHeader(header);
    ASSERT_TRUE(options) << header.value_or("(missing)");
    EXPECT_FALSE(options->append);
    EXPECT_TRUE(options->create);
    EXPECT_FALSE(options->createNew);
    EXPECT_FALSE(options->mode);
  }
}

TEST(WriteOptionsHeader, ReadsKnownOptions) {
  // 420 in decimal is 0644 in octal, and a null createNew reads as false.
  const auto options =
      parseWriteOptionsHeader(R"({"append":true,"create":false,"createNew":null,"mode":420})");
  ASSERT_TRUE(options) << options.error();
  EXPECT_TRUE(options->append);
  EXPECT_FALSE(options->create);
  EXPECT_FALSE(options->createNew);
  EXPECT_EQ(options->mode, 0644u);
}

TEST(WriteOptionsHeader, RefusesWhatItCannotHonour) {
  // "[]" and "\"x\"" are valid JSON but not records, so they fail later than "{", which does not
  // parse. A mode of -1 fails the unsigned test, and 65536 exceeds 07777.
  const struct {
    std::string header;
    std::string error;
  } cases[] = {
      {"{", "invalid file options: not JSON: {"},
      {"[]", "invalid file options: expected a record"},
      {"\"x\"", "invalid file options: expected a record"},
      {R"({"baseDir":1})", "unsupported file option: baseDir"},
      {R"({"append":"yes"})", "invalid file option append: expected true or false"},
      {R"({"mode":-1})", "invalid file option mode: expected permission bits from 0 to 0o7777"},
      {R"({"mode":65536})", "invalid file option mode: expected permission bits from 0 to 0o7777"},
  };
  for (const auto& entry : cases) {
    const auto options = parseWriteOptionsHeader(entry.header);
    ASSERT_FALSE(options) << entry.header;
    EXPECT_EQ(options.error(), entry.error);
  }
  // Nesting beyond the bound of outside JSON is refused while the header is read.
  const std::string deep = R"({"append":)" + std::string(65, '[') + std::string(65, ']') + "}";
  EXPECT_EQ(parseWriteOptionsHeader(deep).error(), "invalid file options: not JSON: " + deep);
  // With 63 brackets the header does parse, and only the boolean check refuses it. With 65 it
  // fails as JSON, so these two cases place the depth bound between them.
  const std::string shallow = R"({"append":)" + std::string(63, '[') + std::string(63, ']') + "}";
  EXPECT_EQ(parseWriteOptionsHeader(shallow).error(),
            "invalid file option append: expected true or false");
}

TEST(OpenOptions, ReadsAccessModes) {
  // The rows cover the defaults from null, a write-only record that drops read, read kept when
  // asked for, and append alone.
  const struct {
    std::string json;
    bool read, write, append, truncate, create;
  } cases[] = {
      {"null", true, false, false, false, false},
      {R"({"write":true,"create":true,"truncate":true})", false, true, false, true, true},
      {R"({"read":true,"write":true})", true, true, false, false, false},
      {R"({"append":true})", false, false, true, false, false},
  };
  for (const auto& entry : cases) {
    const auto options = parseOpenOptions(shell::Json::parse(entry.json));
    ASSERT_TRUE(options) << entry.json << ": " << options.error();
    EXPECT_EQ(options->read, entry.read) << entry.json;
    EXPECT_EQ(options->write, entry.write) << entry.json;
    EXPECT_EQ(options->append, entry.append) << entry.json;
    EXPECT_EQ(options->truncate, entry.truncate) << entry.json;
    EXPECT_EQ(options->create, entry.create) << entry.json;
  }
}

TEST(OpenOptions, RefusesContradictions) {
  // These are: nothing to do, truncate without writing, create without writing, and an unknown
  // key.
  for (const char* json : {R"({"read":false})", R"({"read":true,"truncate":true})",
                           R"({"create":true})", R"({"seek":1})"}) {
    EXPECT_FALSE(parseOpenOptions(shell::Json::parse(json))) << json;
  }
}

TEST(HandleId, AcceptsOnlyPlainWholeNumbers) {
  EXPECT_EQ(parseHandleId("7").value(), 7u);
  // "-1" and " 7" fail because from_chars takes no sign or space. "4294967296" is one past the
  // largest 32-bit value, and "1.5" stops at the dot.
  for (const char* text : {"", "-1", "7x", " 7", "4294967296", "1.5"}) {
    EXPECT_FALSE(parseHandleId(text)) << text;
  }
}

}  // namespace
}  // namespace vornik::services::fs
