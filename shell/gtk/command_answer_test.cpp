#include "shell/gtk/command_answer.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/command.h"
#include "shell/testing/script_context.h"

namespace vornik::shell::gtk {
namespace {

using namespace std::string_literals;

// Builds answers in a real JavaScript context, as the host builds them for the relay, and reads
// them back there with script.
class AnswerRecord : public ::testing::Test {
 protected:
  // Evaluates `expression` with `answer` bound to the record, as JSON text.
  std::string readBack(const CommandOutcome& outcome, const char* expression) {
    const auto record = answerRecord(script_.get(), outcome);
    jsc_context_set_value(script_.get(), "answer", record.get());
    const auto value = GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(
        script_.get(), (std::string("JSON.stringify(") + expression + ")").c_str(), -1));
    char* text = jsc_value_to_string(value.get());
    std::string result = text ? text : "";
    g_free(text);
    return result;
  }

  // The character codes of the answer's body, as a JSON list.
  std::string bodyCodes(const CommandOutcome& outcome) {
    return readBack(outcome, "Array.from(answer.body, (c) => c.charCodeAt(0))");
  }

  shell::testing::ScriptContext script_;
};

std::string codesOf(const std::u16string& text) {
  std::string list = "[";
  for (const auto c : text) list += (list.size() > 1 ? "," : "") + std::to_string(c);
  return list + "]";
}

TEST_F(AnswerRecord, ABytesAnswerKeepsEveryByteZeroAmongThem) {
  Bytes bytes;
  std::u16string expected;
  for (int round = 0; round < 2; ++round) {
    for (int byte = 0; byte < 256; ++byte) {
      bytes.push_back(static_cast<std::uint8_t>(byte));
      expected.push_back(static_cast<char16_t>(byte));
    }
  }
  const CommandOutcome outcome = CommandAnswer(bytes);
  EXPECT_EQ(readBack(outcome, "[answer.status, answer.type]"),
            R"([200,"application/octet-stream"])");
  EXPECT_EQ(bodyCodes(outcome), codesOf(expected));
}

TEST_F(AnswerRecord, TextsReachThePageWholeAndReadable) {
  const struct {
    CommandOutcome outcome;
    const char* statusAndType;
    std::u16string body;
  } cases[] = {
      // A host text that is not UTF-8 (a path, say) is made readable, not cut, a zero kept.
      {fail(std::string("no file /tmp/\xff\0x", 16)), R"([400,"text/plain; charset=utf-8"])",
       u"no file /tmp/\uFFFD\0x"s},
      {CommandAnswer(Json(std::string("a\0b", 3))), R"([200,"application/json"])",
       u"\"a\\u0000b\""},
      {CommandAnswer(JsonText{R"([{"n":"é"}])"}), R"([200,"application/json"])",
       u"[{\"n\":\"é\"}]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readBack(c.outcome, "[answer.status, answer.type]"), c.statusAndType);
    EXPECT_EQ(bodyCodes(c.outcome), codesOf(c.body));
  }
}

}  // namespace
}  // namespace vornik::shell::gtk
