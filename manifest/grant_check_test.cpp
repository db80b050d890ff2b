// The command check as a table of cases over the program's own grants.
#include "manifest/grant_check.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "manifest/acl_tables.h"
#include "shell/command.h"
#include "shell/command_router.h"

namespace vornik::manifest {
namespace {

// One expected outcome. By default, a command from the "main" window and web-view on the served
// origin, flagged local, that is allowed.
struct Case {
  std::string command{};
  std::string window = "main";
  std::string webview = "main";
  std::string origin = std::string(kServedOrigin);
  bool localOrigin = true;
  bool allowed = true;
  // Compared only when the check also refuses, so an unexpected pass is reported once, by the ok()
  // comparison.
  std::string error{};  // the refusal text, when refused
};

// The check over the program's generated ACL is built once per process, on first use, and shared
// by every test in this file.
std::shared_ptr<const GrantCheck> programCheck() {
  static const auto check = [] {
    auto made = GrantCheck::create(acl::grantsFrom(acl::generatedAcl()));
    EXPECT_TRUE(made.ok());
    return made.ok() ? *made : nullptr;
  }();
  return check;
}

// The expected refusal for the default local "main" context, with the exact message GrantCheck
// produces.
Case refused(std::string command) {
  return {
      .command = command, .allowed = false, .error = "Command " + command + " not allowed by ACL"};
}
// Copies a case and overrides only where the call comes from and whether the caller claims it is
// local.
Case fromOrigin(Case c, std::string origin, bool localFlag) {
  c.origin = std::move(origin);
  c.localOrigin = localFlag;
  return c;
}

// The fields are passed positionally, in CheckInput order: command, window, web-view, origin,
// local flag. SCOPED_TRACE labels every failure with that context.
void expectCases(const CommandCheck& check, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " window=" + c.window + " webview=" + c.webview +
                 " origin=" + c.origin + (c.localOrigin ? " (local)" : ""));
    const auto result = check.check({c.command, c.window, c.webview, c.origin, c.localOrigin});
    EXPECT_EQ(result.ok(), c.allowed);
    if (!c.allowed && !result.ok()) {
      EXPECT_EQ(result.error(), c.error);
    }
  }
}

TEST(CommandCheck, ProgramGrantsTable) {
  // A command granted to "main" is refused when called from a window named "other".
  Case otherWindow{.command = "plugin:sql|select",
                   .window = "other",
                   .webview = "other",
                   .allowed = false,
                   .error = "Command plugin:sql|select not allowed by ACL"};
  Case otherWindowMainWebview = otherWindow;
  otherWindowMainWebview.webview = "main";  // records have no web-view patterns

  // Each entry spells out the program's grant outcome from the main window of its own pages. Names
  // are matched exactly, so case or a missing "|command" part finds no entry.
  const std::vector<Case> cases = {
      refused("plugin:process|exit"),
      {.command = "plugin:process|restart"},
      refused("plugin:fs|read_file"),
      refused("plugin:fs|write_text_file"),
      {.command = "plugin:fs|open"},
      {.command = "plugin:fs|write"},
      {.command = "plugin:fs|write_file"},
      refused("plugin:dialog|message"),
      refused("plugin:dialog|open"),
      {.command = "plugin:dialog|save"},
      refused("plugin:opener|open_path"),
      {.command = "plugin:opener|open_url"},
      {.command = "plugin:opener|reveal_item_in_dir"},
      // Every command the front end calls.
      {.command = "plugin:sql|load"},
      {.command = "plugin:sql|execute"},
      {.command = "plugin:sql|select"},
      {.command = "plugin:app|version"},
      {.command = "plugin:updater|check"},
      {.command = "plugin:updater|download_and_install"},
      // Core commands outside the module default sets.
      refused("plugin:window|close"),
      refused("plugin:window|set_title"),
      refused("plugin:webview|create_webview"),
      refused("plugin:app|exit"),
      {.command = "plugin:window|title"},
      // Unknown service or command, and malformed "plugin:" names: no entry, refused.
      refused("plugin:nothing|here"),
      refused("plugin:sql"),
      refused("plugin:sql|"),
      refused("plugin:SQL|select"),
      // A granted command from another window.
      otherWindow,
      otherWindowMainWebview,
      // A bare name from own pages goes on to the host's handler ("not found" there).
      {.command = "foo"},
      {.command = ""},
      // The channel's own fetch command always passes, from anywhere.
      {.command = std::string(kChannelFetchCommand)},
      fromOrigin({.command = std::string(kChannelFetchCommand)}, "https://evil.example", false),
  };
  // The cases run against the shared program check, not against a hand-built grant set.
  expectCases(*programCheck(), cases);
}

// Each origin is tried with a granted service command and with a bare name. Both are refused,
// because neither counts as local: the flag is false, or the origin is not exactly the served one.
TEST(CommandCheck, RemoteOriginsAreRefusedWholeOriginComparedExactly) {
  std::vector<Case> cases;
  const std::vector<std::pair<std::string, bool>> origins = {
      {"https://evil.example", false},
      {"vornik://localhost.evil.example", false},  // shares a prefix
      {"vornik://localhost:8080", false},          // other port
      {"vornik://localhost/", false},
      {"vornik://localhostx", false},
      {"vornik://localhost.", false},
      {"http://localhost", false},                // other scheme, same host
      {"vornik://localhost.evil.example", true},  // even if the caller says local
      {"vornik://localhost:8080", true},
      {"vornik://LOCALHOST", true},
      {"", true},
  };
  // The bare name "foo" would pass from a local page, so its refusal here shows the origin was
  // judged remote.
  for (const auto& [origin, flag] : origins) {
    cases.push_back(fromOrigin(refused("plugin:sql|select"), origin, flag));
    Case bare = refused("foo");
    cases.push_back(fromOrigin(bare, origin, flag));
  }
  // The caller's flag alone is not enough either way.
  cases.push_back(fromOrigin(refused("plugin:sql|select"), std::string(kServedOrigin), false));
  expectCases(*programCheck(), cases);
}

// The same four situations give the same answers for load and close: allowed from the main window
// of own pages, refused from a remote origin, and refused from window "w".
TEST(CommandCheck, TwoRecordsBehaveLikeOne) {
  const std::vector<Case> cases = {
      {.command = "plugin:sql|load"},
      {.command = "plugin:sql|close"},
      fromOrigin(refused("plugin:sql|load"), "https://x.example", false),
      fromOrigin(refused("plugin:sql|close"), "https://x.example", false),
      {.command = "plugin:sql|load",
       .window = "w",
       .allowed = false,
       .error = "Command plugin:sql|load not allowed by ACL"},
      {.command = "plugin:sql|close",
       .window = "w",
       .allowed = false,
       .error = "Command plugin:sql|close not allowed by ACL"},
  };
  expectCases(*programCheck(), cases);
}

// Fills the first three grant fields with windows, web-views and execution context, and leaves the
// remaining three empty.
acl::CommandGrant grant(std::vector<std::string> windows, std::vector<std::string> webviews = {},
                        acl::ExecutionContext context = {}) {
  return {std::move(windows), std::move(webviews), std::move(context), std::nullopt, "", ""};
}

// A hand-built grant set that isolates one rule per command: a wildcard window, deny over allow,
// web-view-only patterns, and a remote origin pattern.
TEST(CommandCheck, DeniedRecordsWebviewPatternsAndRemoteContexts) {
  acl::ResolvedGrants grants;
  // "main-*" needs the dash, so window "main" does not match it, while "main-2" does.
  grants.allowed["plugin:s|a"] = {grant({"main-*"})};
  grants.allowed["plugin:s|b"] = {grant({"main"})};
  // The same record in both tables shows that a deny match wins.
  grants.denied["plugin:s|b"] = {grant({"main"})};
  // No window patterns, so only the web-view label can grant this command.
  grants.allowed["plugin:s|c"] = {grant({}, {"view-?"})};
  // A remote context: this record serves only non-local pages whose origin matches the pattern.
  grants.allowed["plugin:s|d"] = {grant({"main"}, {}, {true, "https://*.example.com"})};
  auto check = GrantCheck::create(grants);
  ASSERT_TRUE(check.ok());

  // Traces, for example: "view-?" takes exactly one character after the dash, so "view-1" passes
  // and "view-12" does not.
  const std::vector<Case> cases = {
      {.command = "plugin:s|a", .window = "main-2"},
      {.command = "plugin:s|a",
       .window = "main",
       .allowed = false,
       .error = "Command plugin:s|a not allowed by ACL"},
      refused("plugin:s|b"),  // denied wins over allowed
      {.command = "plugin:s|c", .window = "x", .webview = "view-1"},
      {.command = "plugin:s|c",
       .window = "x",
       .webview = "view-12",
       .allowed = false,
       .error = "Command plugin:s|c not allowed by ACL"},
      refused("plugin:s|d"),  // a remote grant does not serve own pages
      fromOrigin({.command = "plugin:s|d"}, "https://a.example.com", false),
      fromOrigin(refused("plugin:s|d"), "https://a.example.org", false),
      fromOrigin(refused("plugin:s|a"), "https://a.example.com", false),
  };
  expectCases(**check, cases);
}

// The "[" at index 4 opens a class that never closes, and create reports that pattern's error
// unchanged.
TEST(CommandCheck, ABadPatternFailsCreation) {
  acl::ResolvedGrants grants;
  grants.allowed["plugin:s|a"] = {grant({"main["})};
  auto check = GrantCheck::create(grants);
  ASSERT_FALSE(check.ok());
  EXPECT_EQ(check.error(), "Pattern syntax error near position 4: invalid range pattern");
}

// Eight threads each run 5000 checks. Any disagreement with the expected result is counted
// atomically and checked after every thread has joined.
TEST(CommandCheck, ConcurrentChecksAgree) {
  auto check = programCheck();
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&check, &wrong, t] {
      for (int i = 0; i < 5000; ++i) {
        // Alternates per iteration, and with a per-thread offset, between a granted command and a
        // refused one, so threads interleave both outcomes.
        const bool allow = (i + t) % 2 == 0;
        const auto result = check->check({allow ? "plugin:sql|select" : "plugin:process|exit",
                                          "main", "main", kServedOrigin, true});
        if (result.ok() != allow) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Through the host's router, as the page sees it: the check in front, the router's answers
// behind it.
TEST(CommandCheck, AnswersThroughTheRouter) {
  // A router with one worker and the program check in front of it. The key, served origin and
  // version given here are what the calls below rely on.
  shell::ServiceRegistry services;
  shell::TaskPool pool(1);
  auto channels = std::make_shared<shell::ChannelHub>(nullptr);
  const shell::CommandRouter router(services, programCheck(), channels, pool,
                                    {"key", std::string(kServedOrigin), "0.2.0"});
  // Uses the window label as the web-view label too. It blocks on a promise until the router's
  // callback delivers the outcome.
  const auto call = [&router](std::string name, std::string origin = std::string(kServedOrigin),
                              std::string window = "main") {
    shell::IpcRequest request;
    request.name = std::move(name);
    request.key = "key";
    request.windowLabel = window;
    request.webviewLabel = window;
    request.origin = std::move(origin);
    std::promise<shell::CommandOutcome> answer;
    router.route(std::move(request), [&answer](shell::CommandOutcome outcome) {
      answer.set_value(std::move(outcome));
    });
    return answer.get_future().get();
  };

  // A bare name from an own page passes the check, so the answer comes from the router and not
  // from the ACL.
  const auto foo = call("foo");
  ASSERT_FALSE(foo.ok());
  EXPECT_EQ(foo.error(), "Command foo not found");

  const auto exit = call("plugin:process|exit");
  ASSERT_FALSE(exit.ok());
  EXPECT_EQ(exit.error(), "Command plugin:process|exit not allowed by ACL");

  // The same bare name from a look-alike origin is stopped by the check before it reaches the
  // router.
  const auto remote = call("foo", "vornik://localhost.evil.example");
  ASSERT_FALSE(remote.ok());
  EXPECT_EQ(remote.error(), "Command foo not allowed by ACL");

  const auto otherWindow = call("plugin:app|version", std::string(kServedOrigin), "other");
  ASSERT_FALSE(otherWindow.ok());
  EXPECT_EQ(otherWindow.error(), "Command plugin:app|version not allowed by ACL");

  // Once granted, the command returns the version given to the router.
  const auto version = call("plugin:app|version");
  ASSERT_TRUE(version.ok());
  EXPECT_EQ(std::get<shell::Json>(version.value()), "0.2.0");
}

}  // namespace
}  // namespace vornik::manifest
