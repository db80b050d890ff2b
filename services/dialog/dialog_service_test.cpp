/*
 * Tests the dialog service with a fake host and a scripted dialog that answers at once. The save
 * helper checks that the dialog stays closed until the host's main-thread tasks run, then returns
 * the single answer. Cases cover a chosen path being admitted and returned, a cancel giving null,
 * dialog failures and bad arguments being passed on, and the stub commands.
 */
#include "services/dialog/dialog_service.h"

#include <gtest/gtest.h>

#include "shell/command.h"
#include "shell/testing/call_command.h"
#include "shell/testing/fake_service_host.h"

namespace vornik::services::dialog {
namespace {

using shell::CommandRequest;
using shell::Json;

// Stands in for the platform dialog: records what it was asked and answers what the test says.
struct ScriptedDialog {
  int shown = 0;
  void* parent = nullptr;
  SaveRequest request;
  // An empty optional is the default answer, which the service takes as a cancelled dialog.
  SaveChoice choice = std::optional<std::string>();

  ShowSaveDialog show() {
    return [this](void* parentWindow, const SaveRequest& asked, SaveDone done) {
      ++shown;
      parent = parentWindow;
      request = asked;
      // Answering inside show() makes the reply ready as soon as runMainTasks returns.
      done(choice);
    };
  }
};

class DialogServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service->setup(nullptr, host)); }

  // Sends "save" and runs the UI thread's part; answers the single reply.
  std::optional<shell::CommandOutcome> save(const std::string& args) {
    CommandRequest request;
    request.args = Json::parse(args);
    const int shownBefore = dialog.shown;
    const auto pending = shell::testing::startCommand(*service, "save", std::move(request));
    EXPECT_EQ(dialog.shown, shownBefore) << "the dialog must open on the UI thread only";
    host.runMainTasks();
    return pending.answer();
  }

  // The default path has no slash, so all of it becomes the file name and no folder is set.
  const std::string kArgs =
      R"({"options":{"defaultPath":"001_Demo_Candidate.pdf","filters":[{"name":"PDF","extensions":["pdf"]}]}})";
  shell::testing::FakeServiceHost host;
  std::shared_ptr<fs::FsScope> scope = std::make_shared<fs::FsScope>();
  ScriptedDialog dialog;
  std::unique_ptr<shell::HostService> service = makeDialogService(scope, dialog.show());
};

TEST_F(DialogServiceTest, AdmitsTheChosenPathBeforeAnsweringIt) {
  const std::string chosen = "/tmp/001_Demo_Candidate.pdf";
  dialog.choice = std::optional<std::string>(chosen);
  const auto answer = save(kArgs);
  ASSERT_TRUE(answer && *answer);
  EXPECT_EQ(std::get<Json>(answer->value()), Json(chosen));
  // The path is in scope once the answer is out.
  EXPECT_TRUE(scope->check(chosen));
  EXPECT_EQ(dialog.parent, host.mainWindow);
  EXPECT_EQ(dialog.request.fileName, "001_Demo_Candidate.pdf");
  ASSERT_EQ(dialog.request.filters.size(), 1u);
}

TEST_F(DialogServiceTest, AnswersNullWhenCancelledAndAdmitsNothing) {
  const auto answer = save(kArgs);
  ASSERT_TRUE(answer && *answer);
  EXPECT_EQ(std::get<Json>(answer->value()), Json(nullptr));
  EXPECT_FALSE(scope->check("/tmp/001_Demo_Candidate.pdf"));
}

TEST_F(DialogServiceTest, PassesOnADialogFailureAndRefusesBadArgumentsWithoutADialog) {
  dialog.choice = fail("the chosen location is not a local file");
  auto answer = save(kArgs);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error(), "the chosen location is not a local file");

  // "x/y" fails the extension check, so the call is answered with that error and the dialog count
  // stays at the one showing from the first call.
  answer = save(R"({"options":{"filters":[{"extensions":["x/y"]}]}})");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error(), "invalid save dialog filter extension: x/y");
  EXPECT_EQ(dialog.shown, 1);
}

TEST_F(DialogServiceTest, OffersTheUngrantedDialogsOnlyAsNotSupported) {
  EXPECT_EQ(shell::testing::callCommand(*service, "message", {}).error(),
            "the dialog command message is not supported by this application");
  // The page script still calls the message command although the service refuses it.
  EXPECT_NE(service->pageScript().find("plugin:dialog|message"), std::string::npos);
}

}  // namespace
}  // namespace vornik::services::dialog
