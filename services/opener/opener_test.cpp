/*
 * Tests the glob matcher, the URL scope check and the opener service. The service is built over
 * fake desktop actions that record each url and path they receive and answer with desktopAnswer.
 * Tests check both the command's answer and what reached the fakes, which shows that refused
 * requests never reach the desktop. kGrantedScope stands in for the application's grants unless a
 * test passes its own scope.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string_view>

#include "services/opener/opener_service.h"
#include "services/opener/url_scope.h"
#include "shell/testing/call_command.h"

namespace vornik::services::opener {
namespace {

using shell::Json;

// The opener's global scope as the application's grants give it.
const Json kGrantedScope = Json::parse(R"({
  "allow": [{"url": "mailto:*"}, {"url": "tel:*"}, {"url": "http://*"}, {"url": "https://*"}],
  "deny": []
})");

TEST(Glob, StarMatchesAnyRunAndTheRestIsLiteral) {
  const struct {
    const char* pattern;
    const char* text;
    bool matches;
  } cases[] = {
      {"http://*", "http://", true},
      {"http://*", "http://exam.example/a?b=c", true},
      {"http://*", "https://exam.example", false},
      {"http://*", "xhttp://exam.example", false},
      {"*.pdf", "a.pdf", true},
      {"*.pdf", "a.pdf.exe", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"a?c", "abc", false},
      {"", "", true},
      {"*", "", true},
  };
  // '*' matches any run, including an empty one, and everything else is literal. "a?c" does not
  // match "abc", and "*.pdf" must reach the end of the text, so "a.pdf.exe" fails.
  for (const auto& entry : cases) {
    EXPECT_EQ(globMatches(entry.pattern, entry.text), entry.matches)
        << entry.pattern << " ~ " << entry.text;
  }
}

TEST(UrlScope, AllowsOnlyMailTelephoneAndWebAddresses) {
  const struct {
    std::string url;
    bool allowed;
  } cases[] = {
      {"https://vornik.example/help", true},
      {"http://vornik.example", true},
      {"HTTPS://vornik.example/Path", true},
      {"mailto:exams@vornik.example?subject=Demo%20test", true},
      {"tel:+911234567890", true},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"ftp://vornik.example", false},
      {"vornik://localhost/", false},
      {"https:vornik.example", false},
      {"https://vornik.example/a b", false},
      {"https://vornik.example/\n--new-window", false},
      {" https://vornik.example", false},
      {"/relative", false},
      {"", false},
  };
  for (const auto& entry : cases) {
    const auto checked = checkUrl(entry.url, urlScopeFrom(kGrantedScope));
    EXPECT_EQ(checked.ok(), entry.allowed) << entry.url;
    if (!entry.allowed) {
      EXPECT_EQ(checked.error(), "not allowed to open URL: " + entry.url);
    }
  }
}

class OpenerServiceTest : public ::testing::Test {
 protected:
  // The scope defaults to kGrantedScope. Passing nullptr tests a request without one.
  shell::CommandOutcome call(const std::string& command, Json args, Json scope = kGrantedScope) {
    shell::CommandRequest request;
    request.args = std::move(args);
    request.globalScope = std::move(scope);
    return shell::testing::callCommand(*service, command, std::move(request));
  }

  std::vector<std::string> opened, revealed;
  std::set<std::string, std::less<>> chosen;
  // The default-constructed value counts as success, which the first reveal in
  // RevealsOnlyAChosenPath relies on.
  Result<void> desktopAnswer;
  std::unique_ptr<shell::HostService> service =
      makeOpenerService({[this](const std::string& url) {
                           opened.push_back(url);
                           return desktopAnswer;
                         },
                         [this](const std::string& path) {
                           revealed.push_back(path);
                           return desktopAnswer;
                         }},
                        [this](std::string_view path) { return chosen.contains(path); });
};

TEST_F(OpenerServiceTest, OpensAnAllowedUrlAndNothingElse) {
  EXPECT_TRUE(call("open_url", {{"url", "https://vornik.example/"}}));
  EXPECT_EQ(call("open_url", {{"url", "file:///etc/passwd"}}).error(),
            "not allowed to open URL: file:///etc/passwd");
  EXPECT_EQ(call("open_url", Json::object()).error(), "missing the url to open");
  EXPECT_EQ(call("open_url", {{"url", "https://vornik.example/"}, {"with", "firefox"}}).error(),
            "opening a URL with a chosen program is not supported by this application");
  // Only the allowed URL reached the desktop: every refusal happens before the desktop is called.
  EXPECT_EQ(opened, std::vector<std::string>{"https://vornik.example/"});
}

TEST_F(OpenerServiceTest, OpensWhatTheGivenScopeAllowsAndNotWhatItDenies) {
  const auto scope = Json::parse(R"({
    "allow": [{"url": "https://*"}, {"path": "/tmp/*"}],
    "deny": [{"url": "https://blocked.example/*"}]
  })");
  const struct {
    const char* url;
    bool opened;
  } cases[] = {
      {"https://vornik.example/help", true},
      {"http://vornik.example/help", false},
      {"mailto:exams@vornik.example", false},
      {"https://blocked.example/page", false},
      {"/tmp/x", false},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(call("open_url", {{"url", entry.url}}, scope).ok(), entry.opened) << entry.url;
  }
  EXPECT_FALSE(call("open_url", {{"url", "https://vornik.example/"}}, nullptr).ok())
      << "without a scope nothing may be opened";
  EXPECT_EQ(opened, std::vector<std::string>{"https://vornik.example/help"});
}

TEST_F(OpenerServiceTest, PassesOnTheDesktopsFailure) {
  desktopAnswer = fail("cannot open tel:1: no handler");
  EXPECT_EQ(call("open_url", {{"url", "tel:1"}}).error(), "cannot open tel:1: no handler");
}

TEST_F(OpenerServiceTest, RevealsOnlyAChosenPath) {
  const auto folder = std::filesystem::temp_directory_path().string();
  // chosen holds the unnormalised string. The page must send that exact string, but the desktop
  // gets the normalised folder + "/sheet.pdf".
  chosen = {folder + "/./sheet.pdf", "/nonexistent/chosen.pdf"};
  ASSERT_TRUE(call("reveal_item_in_dir", {{"path", folder + "/./sheet.pdf"}}));
  // A chosen path whose file is not written yet goes to the desktop too, which answers.
  desktopAnswer = fail("cannot reveal /nonexistent/chosen.pdf: no such file");
  EXPECT_EQ(call("reveal_item_in_dir", {{"path", "/nonexistent/chosen.pdf"}}).error(),
            "cannot reveal /nonexistent/chosen.pdf: no such file");
  EXPECT_EQ(revealed, (std::vector<std::string>{folder + "/sheet.pdf", "/nonexistent/chosen.pdf"}));
}

TEST_F(OpenerServiceTest, AnswersEveryOtherPathAlikeWhetherItExistsOrNot) {
  // "relative/x.pdf" is chosen but still refused because it is not absolute. The last path is
  // built with length 12 so that its trailing NUL is kept.
  chosen = {"/nonexistent/chosen.pdf", "relative/x.pdf"};
  const std::vector<std::string> paths = {"/etc/shadow",        "/etc",
                                          "/nonexistent/x.pdf", "/",
                                          "relative/x.pdf",     std::string("/etc/passwd\0", 12)};
  for (const auto& path : paths) {
    EXPECT_EQ(call("reveal_item_in_dir", {{"path", path}}).error(),
              "not allowed to reveal path: " + path)
        << path;
  }
  // Even with no path, nothing reaches the desktop.
  EXPECT_EQ(call("reveal_item_in_dir", Json::object()).error(), "missing the path to open");
  EXPECT_TRUE(revealed.empty());
}

TEST_F(OpenerServiceTest, CarriesTheLinkClickScript) {
  // The page script names the open_url command it calls.
  EXPECT_NE(service->pageScript().find("plugin:opener|open_url"), std::string::npos);
  EXPECT_EQ(call("open_path", {{"path", "/"}}).error(),
            "the opener command open_path is not supported by this application");
}

}  // namespace
}  // namespace vornik::services::opener
