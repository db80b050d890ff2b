// The updater's commands without a network: their argument and state errors, and the
// endpoint rule. The exchanges with a real HTTPS server are in tests/e2e/updater.test.mjs.
#include "services/updater/updater_service.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "services/updater/install_start.h"
#include "shell/testing/call_command.h"
#include "shell/testing/fake_service_host.h"
#include "shell/testing/temporary_folder.h"
#include "shell/wire_contract.h"

namespace vornik::services::updater {
namespace {

using shell::Json;

class UpdaterServiceTest : public ::testing::Test {
 protected:
  void start(Json settings) {
    service = makeUpdaterService({"0.2.0", [this](const auto& installer, const auto&) {
                                    started.push_back(installer);
                                    return Result<void>();
                                  }});
    ASSERT_TRUE(service->setup(settings, host));
  }
  shell::CommandOutcome call(const std::string& command, Json args) {
    shell::CommandRequest request;
    request.args = std::move(args);
    return shell::testing::callCommand(*service, command, std::move(request));
  }

  shell::testing::FakeServiceHost host;
  std::unique_ptr<shell::HostService> service;
  std::vector<std::vector<std::string>> started;
};

TEST_F(UpdaterServiceTest, TheEndpointMustUseHttps) {
  start({{"endpoints", {"http://updates.example/{{target}}"}}, {"pubkey", ""}});
  EXPECT_EQ(call("check", {{"timeout", 20000}}).error(),
            "The configured updater endpoint must use a secure protocol like `https`.");
}

TEST_F(UpdaterServiceTest, WithoutEndpointsNoReleaseIsFound) {
  start(nullptr);
  EXPECT_EQ(call("check", Json::object()).error(),
            "Could not fetch a valid release JSON from the remote");
}

TEST_F(UpdaterServiceTest, ATransportFailureNamesTheUrl) {
  // Port 9 on the loopback: nothing listens, the connection is refused at once.
  start({{"endpoints", {"https://127.0.0.1:9/{{target}}/{{arch}}/{{current_version}}"}}});
  const auto answer = call("check", {{"timeout", 20000}});
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with(
      "error sending request for url (https://127.0.0.1:9/linux/x86_64/0.2.0): "))
      << answer.error();
}

TEST_F(UpdaterServiceTest, ArgumentErrors) {
  start({{"endpoints", Json::array()}});
  const struct {
    const char* command;
    Json args;
    const char* error;
  } cases[] = {
      {"check",
       {{"timeout", "soon"}},
       "invalid arguments: timeout must be a number of milliseconds"},
      {"check", {{"timeout", -1}}, "invalid arguments: timeout must be a number of milliseconds"},
      {"check",
       {{"headers", {{"X-A", 1}}}},
       "invalid arguments: headers must be a record of texts"},
      {"download_and_install", {{"rid", 1}}, "invalid arguments: onEvent must be a channel"},
      {"download_and_install",
       {{"onEvent", "nonsense"}, {"rid", 1}},
       "invalid channel argument..."},
      {"download_and_install",
       {{"onEvent", shell::channelArgument(7)}},
       "invalid arguments: rid must be the number of an update"},
      {"download_and_install",
       {{"onEvent", shell::channelArgument(7)}, {"rid", -3}},
       "invalid arguments: rid must be the number of an update"},
      {"download_and_install",
       {{"onEvent", shell::channelArgument(7)}, {"rid", 42}},
       "no update with rid 42"},
      {"download", {{"onEvent", shell::channelArgument(8)}, {"rid", 42}}, "no update with rid 42"},
      {"install", {{"rid", 42}}, "no update with rid 42"},
      {"install", Json::object(), "invalid arguments: rid must be the number of an update"},
  };
  for (const auto& [command, args, error] : cases) {
    const auto answer = call(command, args);
    ASSERT_FALSE(answer) << command << " " << args.dump();
    const std::string expected = error;
    if (expected.ends_with("...")) {
      EXPECT_FALSE(answer.error().empty());
    } else {
      EXPECT_EQ(answer.error(), expected) << command << " " << args.dump();
    }
  }
  // A failed download still ends its channel, so the page releases it.
  const auto messages = host.hub->take(host.hub->currentPage(), 7);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().value("end", false), true);
  EXPECT_TRUE(started.empty());
  EXPECT_FALSE(host.exitCode);
}

TEST(InstallStart, AProgramThatCannotStartGivesTheSystemsReason) {
  EXPECT_EQ(startInstaller({"/nonexistent/apt-get", "install"}, std::nullopt).error(),
            "cannot start /nonexistent/apt-get: No such file or directory");
  const shell::testing::TemporaryFolder folder("vornik-install-start");
  const auto notAProgram = folder / "not-a-program";
  std::ofstream(notAProgram) << "just text";
  std::filesystem::permissions(notAProgram, std::filesystem::perms::owner_all);
  EXPECT_EQ(startInstaller({notAProgram.string()}, std::nullopt).error(),
            "cannot start " + notAProgram.string() + ": Exec format error");
}

TEST(InstallStart, TheInstallerGetsItsArgumentsWithoutAShell) {
  const shell::testing::TemporaryFolder folder("vornik-install-start");
  const auto out = folder / "argv";
  const auto marker = folder / "injected";
  const std::string script = "printf '%s\\n' \"$@\" > '" + out.string() + ".part' && mv '" +
                             out.string() + ".part' '" + out.string() + "'";
  ASSERT_TRUE(startInstaller(
      {"/bin/sh", "-c", script, "sh", "a b", "$(touch " + marker.string() + ")"}, std::nullopt));
  for (int i = 0; i < 1000 && !std::filesystem::exists(out); ++i) ::usleep(10000);
  std::ifstream in(out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"a b", "$(touch " + marker.string() + ")"}));
  EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace
}  // namespace vornik::services::updater
