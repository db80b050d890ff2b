/*
 * Tests the byte helpers on edge inputs: bytes above 127 surviving lowercasing, terminal control
 * bytes and the backslash escaped for logs, and malformed percent escapes kept.
 */
#include "shell/text.h"

#include <gtest/gtest.h>

namespace vornik::shell {
namespace {

TEST(Text, LowerAsciiLowersOnlyAsciiLetters) {
  // The two bytes above 127 at the end stay exactly as they are.
  EXPECT_EQ(lowerAscii("X-Vornik-Key: ABC 09 \xC3\x89"), "x-vornik-key: abc 09 \xC3\x89");
}

TEST(Text, PrintableForLogEscapesEverythingATerminalCouldObey) {
  const std::pair<std::string, std::string> cases[] = {
      {"plugin:sql|select", "plugin:sql|select"},
      {"a\nrefused a command request: forged", "a\\x0arefused a command request: forged"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"back\\slash\x7f", "back\\x5cslash\\x7f"},
      {"\xc2\x9b"
       "31m",
       "\\xc2\\x9b31m"},  // C1 control sequence introducer in UTF-8
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(printableForLog(text), shown);
  // 300 bytes against the default limit of 200 show the first 200 and "...".
  EXPECT_EQ(printableForLog(std::string(300, 'x')), std::string(200, 'x') + "...");
}

TEST(Text, PercentDecodeKeepsWhatIsNotAnEscape) {
  const std::pair<const char*, const char*> cases[] = {
      {"plugin%3Asql%7Cselect", "plugin:sql|select"},
      {"%", "%"},
      {"%4", "%4"},
      {"%zz%41", "%zzA"},
      {"%%41", "%A"},
      {"a%2", "a%2"},
  };
  // The failing input is printed, since several cases share this one check.
  for (const auto& [text, decoded] : cases) EXPECT_EQ(percentDecode(text), decoded) << text;
}

}  // namespace
}  // namespace vornik::shell
