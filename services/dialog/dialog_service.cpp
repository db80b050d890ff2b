/*
 * Serves the page's "dialog" commands. "save" parses its arguments on the calling thread, then
 * shows the save dialog on the main thread over the main window. A chosen path is admitted to the
 * shared file-system scope and answered as text, a cancel as null, a failure as itself. "message"
 * and "open" are registered only to answer a not-supported failure.
 */
#include "services/dialog/dialog_service.h"

#include "services/dialog/page_script.h"
#include "shell/command.h"
#include "shell/service_host.h"

namespace vornik::services::dialog {

namespace {

using shell::CommandAnswer;
using shell::CommandRequest;
using shell::Json;
using shell::Reply;

class DialogService final : public shell::HostService {
 public:
  DialogService(std::shared_ptr<fs::FsScope> scope, ShowSaveDialog show)
      : HostService("dialog"), scope_(std::move(scope)), show_(std::move(show)) {
    addCommand("save",
               [this](CommandRequest request, Reply reply) { save(request, std::move(reply)); });
    // Each stub captures its own name so the failure names the command that was called.
    for (const std::string name : {"message", "open"}) {
      addCommand(name, [name](CommandRequest, Reply reply) {
        reply(fail("the dialog command " + name + " is not supported by this application"));
      });
    }
  }

  std::string pageScript() const override { return dialogPageScript(); }

 private:
  void save(const CommandRequest& request, Reply reply) {
    auto parsed = parseSaveRequest(request.args);
    // Bad arguments are answered here, before anything is posted, so no dialog opens for them.
    if (!parsed) {
      reply(parsed.failure());
      return;
    }
    auto* host = this->host();
    host->postToMain([this, host, request = std::move(parsed).value(), reply]() mutable {
      // The callback holds its own share of the scope, keeping it alive until the dialog answers.
      show_(host->nativeWindow("main"), request, [scope = scope_, reply](SaveChoice choice) {
        if (!choice) {
          reply(choice.failure());
        } else if (!choice->has_value()) {
          reply(CommandAnswer(Json(nullptr)));
        } else {
          // The page writes the file next: the path must be in scope before it hears of it.
          scope->admit(**choice);
          reply(CommandAnswer(Json(**choice)));
        }
      });
    });
  }

  std::shared_ptr<fs::FsScope> scope_;
  ShowSaveDialog show_;
};

}  // namespace

std::unique_ptr<shell::HostService> makeDialogService(std::shared_ptr<fs::FsScope> scope,
                                                      ShowSaveDialog show) {
  return std::make_unique<DialogService>(std::move(scope), std::move(show));
}

std::unique_ptr<shell::HostService> makeDialogService(std::shared_ptr<fs::FsScope> scope) {
  return makeDialogService(std::move(scope), showSaveDialog);
}

}  // namespace vornik::services::dialog
