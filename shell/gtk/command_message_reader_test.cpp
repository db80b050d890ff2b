/*
 * Checks readCommandHead and readCommandBody against messages made by script in a real JavaScript
 * context. Getters record which parts a read touches, so the tests can show that the key comes
 * first and that a wrong key stops the reading after the name. The lazily made `long` text, 64 Mi
 * characters, stands where a part must be refused by its length. The other cases trace the bounds
 * on name, header count and header bytes, the body size per type, and the "could not read" texts
 * for parts of the wrong form.
 */
#include "shell/gtk/command_message_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/command.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/testing/script_context.h"

namespace vornik::shell::gtk {
namespace {

// The router is given the same key as the script's `key` variable, so only messages that use `key`
// pass the key check.
constexpr const char* kRunKey = "0123456789abcdef0123456789abcdef";

// Messages as the host's handler gets them: values of a real JavaScript context, made by script.
// The context defines `key` (the run's), `long` (64 Mi characters, made when first used) and
// `touched` (the parts a getter saw read).
class CommandMessageReader : public ::testing::Test {
 protected:
  CommandMessageReader() {
    evaluate(
        "var touched = [], made;"
        "Object.defineProperty(globalThis, 'long', {"
        "  get: () => (made = made || 'x'.repeat(64 * 1024 * 1024)),"
        "});");
    evaluate(("var key = '" + std::string(kRunKey) + "';").c_str());
  }

  GObjectPtr<JSCValue> evaluate(const char* script) {
    return GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(script_.get(), script, -1));
  }

  // Reads the message `script` evaluates to.
  Result<IpcHead> read(const std::string& script) {
    // The parentheses make an object literal evaluate as an expression rather than as a block.
    const auto message = evaluate(("(" + script + ")").c_str());
    // Every message is sent from window "main" at an address of the origin the router is given.
    return readCommandHead(message.get(), router_, {"main", "vornik://localhost/"});
  }

  std::string touched() {
    const auto list = evaluate("touched.join(',')");
    char* text = jsc_value_to_string(list.get());
    std::string result = text;
    g_free(text);
    return result;
  }

  shell::testing::ScriptContext script_;
  ServiceRegistry registry_;
  TaskPool pool_{1};
  CommandRouter router_{
      registry_, nullptr, nullptr, pool_, {kRunKey, "vornik://localhost", "0.2.0"}};
};

// A message whose every part records that it was read; `key` and `name` are script.
std::string watched(const std::string& key, const std::string& name = "'plugin:app|version'") {
  // Each getter pushes its part's name onto `touched` before it returns the script value.
  // touched() therefore lists the reads in order.
  const auto getter = [](const char* part, const std::string& value) {
    return std::string("get ") + part + "() { touched.push('" + part + "'); return " + value +
           "; }, ";
  };
  return "{" + getter("key", key) + getter("name", name) + getter("headers", "[]") +
         getter("type", "'application/json'") + getter("origin", "'vornik://localhost'") +
         getter("body", "'{}'") + "}";
}

TEST_F(CommandMessageReader, TheKeyIsReadFirstAndAWrongOneEndsTheReading) {
  ::testing::internal::CaptureStderr();
  // Thirty-two zeros have the right length but are the wrong key. Stderr is captured because a
  // refused key is logged.
  const auto wrong = read(watched("'0'.repeat(32)"));
  ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(), "invalid invoke key");
  // The name only for the error output.
  EXPECT_EQ(touched(), "key,name");

  evaluate("touched = []");
  const auto right = read(watched("key"));
  ASSERT_TRUE(right.ok()) << right.error();
  // With the right key, every part up to the origin is read in the reader's order. The body getter
  // stays untouched, since only readCommandBody reads it.
  EXPECT_EQ(touched(), "key,name,headers,type,origin");
}

TEST_F(CommandMessageReader, AnyKeyButTheRunsIsRefusedWhateverElseTheMessageHolds) {
  // Missing, numeric, wrong, one short, one long, huge and list keys all fail. The name, headers
  // and type would each be refused on their own, so a key error here shows that the key is checked
  // before any of them.
  const char* const keys[] = {"undefined", "32",   "'0'.repeat(32)", "key.slice(1)",
                              "key + '0'", "long", "[key]"};
  // Parts the reader would refuse on their own, were the key right.
  evaluate("var many = Array(500000).fill(['a', 'b']);");
  ::testing::internal::CaptureStderr();
  for (const char* key : keys) {
    const auto outcome =
        read(std::string("{key: ") + key + ", name: long, headers: many, type: 7}");
    ASSERT_FALSE(outcome.ok()) << key;
    EXPECT_EQ(outcome.error(), "invalid invoke key") << key;
  }
  ::testing::internal::GetCapturedStderr();
}

TEST_F(CommandMessageReader, TheRefusedKeyLineShowsNoMoreThanTheStartOfALongName) {
  ::testing::internal::CaptureStderr();
  // The key is empty. The name is the 17 characters of 'plugin:sql|select' followed by 64 Mi x's,
  // and the logged line stops after 200 characters (17 plus 183 x's), then "...".
  EXPECT_FALSE(read("{key: '', name: 'plugin:sql|select' + long, headers: []}").ok());
  const auto log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log, "refused a command request without the bridge key: plugin:sql|select" +
                     std::string(200 - 17, 'x') + "...\n");
}

TEST_F(CommandMessageReader, NamesAndHeadersOverTheirBoundsAreRefused) {
  const std::string nameTooLong =
      "command request too large: its name is over the limit of 256 bytes";
  const std::string tooMany = "command request too large: it has more than 32 option headers";
  const std::string tooLarge =
      "command request too large: its option headers are over the limit of 64 KiB";
  // 'plugin:a|' is 9 bytes, so 247 more make 256, at the limit, and 248 make 257. 129 'é' are only
  // 129 characters but 258 bytes, so they are refused after the copy. 'path' plus 65532 x's is
  // 65536 bytes, exactly 64 KiB. 32767 'é' make 4 + 65534 bytes, which pass the character count
  // but not the byte count. 500000 headers are refused by count alone.
  const struct {
    const char* name;
    const char* headers;
    std::string refusal;  // empty: read
  } cases[] = {
      {"'plugin:a|' + 'b'.repeat(247)", "[]", ""},
      {"'plugin:a|' + 'b'.repeat(248)", "[]", nameTooLong},
      // 129 characters of two bytes each.
      {"'é'.repeat(129)", "[]", nameTooLong},
      {"long", "[]", nameTooLong},
      {"'plugin:app|version'", "Array.from({length: 32}, (_, i) => ['h' + i, 'x'])", ""},
      {"'plugin:app|version'", "Array.from({length: 33}, (_, i) => ['h' + i, 'x'])", tooMany},
      {"'plugin:app|version'", "Array.from({length: 500000}, (_, i) => ['h' + i, 'x'])", tooMany},
      {"'plugin:app|version'", "Array.from({length: 16}, (_, i) => ['h' + i, long])", tooLarge},
      {"'plugin:app|version'", "[['path', 'x'.repeat(65532)]]", ""},
      {"'plugin:app|version'", "[['path', 'x'.repeat(65533)]]", tooLarge},
      // Half as many characters as bytes.
      {"'plugin:app|version'", "[['path', 'é'.repeat(32767)]]", tooLarge},
  };
  for (const auto& c : cases) {
    const auto outcome =
        read(std::string("{key, name: ") + c.name + ", headers: " + c.headers +
             ", type: 'application/json', origin: 'vornik://localhost', body: '{}'}");
    if (c.refusal.empty()) {
      EXPECT_TRUE(outcome.ok()) << c.name << " " << c.headers << ": " << outcome.error();
    } else {
      ASSERT_FALSE(outcome.ok()) << c.name << " " << c.headers;
      EXPECT_EQ(outcome.error(), c.refusal) << c.name << " " << c.headers;
    }
  }
}

TEST_F(CommandMessageReader, TheKeyAndTheBodyTypeAreFieldsAndTheHeadersThePagesOwn) {
  // X-Vornik-Key, content-type, Origin and referer are dropped as names a command never receives.
  // Path and RID are lower-cased.
  const auto head = read(
      "{key, name: 'plugin:fs|write_file', type: 'application/octet-stream', origin: "
      "'vornik://localhost', headers: [['Path', '%2Ftmp%2Fa.pdf'], ['X-Vornik-Key', 'forged'], "
      "['content-type', 'text/html'], ['Origin', 'http://x'], ['referer', 'http://x/'], "
      "['rid', '1'], ['RID', '2']]}");
  ASSERT_TRUE(head.ok()) << head.error();
  EXPECT_EQ(head->key, kRunKey);
  EXPECT_EQ(head->name, "plugin:fs|write_file");
  EXPECT_EQ(head->bodyType, BodyType::kBytes);
  // The later of two names that differ only in letter case.
  EXPECT_EQ(head->headers, Headers({{"path", "%2Ftmp%2Fa.pdf"}, {"rid", "2"}}));
  EXPECT_EQ(head->origin, "vornik://localhost");
  EXPECT_EQ(head->windowLabel, "main");
}

TEST_F(CommandMessageReader, PartsOfAnotherFormAreUnreadable) {
  // The right key lets each reading go past the key check to the first part of the wrong form.
  // `long` as the type exceeds the type bound and is reported as an unreadable body type.
  const std::pair<const char*, const char*> cases[] = {
      {"'text'", "not a record"},
      {"{key, name: 7, headers: [], type: 'application/json', origin: ''}",
       "the name is not a text"},
      {"{key, name: 'n', headers: {path: 'x'}, type: 'application/json', origin: ''}",
       "the headers are not a list"},
      {"{key, name: 'n', headers: [['path']], type: 'application/json', origin: ''}",
       "a header is not a name and a value"},
      {"{key, name: 'n', headers: [['path', 7]], type: 'application/json', origin: ''}",
       "a header is not a name and a value"},
      {"{key, name: 'n', headers: [], type: 'text/plain', origin: ''}",
       "the body type is neither JSON nor bytes"},
      {"{key, name: 'n', headers: [], type: long, origin: ''}",
       "the body type is neither JSON nor bytes"},
      {"{key, name: 'n', headers: [], type: 'application/json'}", "the origin is not a text"},
  };
  for (const auto& [message, why] : cases) {
    const auto outcome = read(message);
    ASSERT_FALSE(outcome.ok()) << message;
    EXPECT_EQ(outcome.error(), std::string("could not read the command request: ") + why);
  }
}

TEST_F(CommandMessageReader, BodiesAreReadWithinTheBoundOfTheirType) {
  // The message holds only a body: readCommandBody checks no key.
  const auto body = [this](const char* script, BodyType type) {
    const auto message = evaluate(("({body: " + std::string(script) + "})").c_str());
    return readCommandBody(message.get(), type);
  };
  const auto bytes = body("['\\u0000\\u00ff', 'a']", BodyType::kBytes);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  EXPECT_EQ(*bytes, Bytes({0, 255, 'a'}));
  const auto json = body("'{\"a\":1}'", BodyType::kJson);
  ASSERT_TRUE(json.ok()) << json.error();
  EXPECT_EQ(std::string(json->begin(), json->end()), R"({"a":1})");

  // The JSON body is one byte over 16 MiB. The bytes body is refused before its second chunk is
  // copied, because 1 + 128 Mi is over the limit. U+0100 is not a byte, and a bytes body must be a
  // list.
  const std::pair<std::string, std::string> refused[] = {
      {body("'x'.repeat(16 * 1024 * 1024 + 1)", BodyType::kJson).error(),
       "command request too large: its body is over the limit of 16 MiB"},
      {body("['x', 'x'.repeat(128 * 1024 * 1024)]", BodyType::kBytes).error(),
       "command request too large: its body is over the limit of 128 MiB"},
      {body("['\\u0100']", BodyType::kBytes).error(),
       "could not read the command request: a byte text holds a character beyond U+00FF"},
      {body("'x'", BodyType::kBytes).error(),
       "could not read the command request: the body is not a list"},
  };
  for (const auto& [error, text] : refused) EXPECT_EQ(error, text);
}

}  // namespace
}  // namespace vornik::shell::gtk
