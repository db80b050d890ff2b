#include "shell/navigation_rule.h"

#include <gtest/gtest.h>

namespace vornik::shell {
namespace {

// Only exact matches pass. A port, a user part, a longer host or a fragment on about:blank changes
// the text compared, and an empty address has the origin "null".
TEST(NavigationRule, OnlyTheOwnOriginAndAFramesEmptyDocument) {
  const std::pair<const char*, bool> cases[] = {
      {"vornik://localhost/", true},
      {"vornik://localhost/exam?x=1#y", true},
      {"vornik://localhost", true},
      {"about:blank", true},
      {"about:srcdoc", true},
      {"http://127.0.0.1:8080/", false},
      {"https://vornik.example/manual", false},
      {"vornik://localhost.evil/", false},
      {"vornik://localhost:8080/", false},
      {"vornik://user@localhost/", false},
      {"vornik://other/", false},
      {"data:text/html,<p>x", false},
      {"blob:vornik://localhost/0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", false},
      {"file:///home/user/sheet.pdf", false},
      {"mailto:exams@vornik.example", false},
      {"javascript:alert(1)", false},
      {"about:blank#x", false},
      {"", false},
  };
  for (const auto& [address, allowed] : cases) {
    EXPECT_EQ(mayNavigateTo(address, "vornik://localhost"), allowed) << address;
  }
}

}  // namespace
}  // namespace vornik::shell
