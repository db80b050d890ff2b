/*
 * Puts three opener commands on a host service. open_url takes a string url, refuses a "with"
 * program, checks the url against the scope built from the request's global scope and then hands
 * it to the desktop. reveal_item_in_dir passes on only absolute paths the chosen predicate
 * accepts, after normalising them. open_path is always refused. The desktop is reached through
 * DesktopActions, and the one-argument overload fills them with the desktop_launch functions.
 */
#include "services/opener/opener_service.h"

#include <filesystem>

#include "services/opener/desktop_launch.h"
#include "services/opener/page_script.h"
#include "services/opener/url_scope.h"
#include "shell/command.h"

namespace vornik::services::opener {

namespace {

using shell::CommandAnswer;
using shell::CommandRequest;
using shell::Json;
using shell::Reply;

Result<std::string> textArgument(const Json& args, const char* key) {
  if (!args.is_object() || !args.contains(key) || !args[key].is_string()) {
    // The message says "to open" for every key, so the reveal command reports "missing the path to
    // open".
    return fail(std::string("missing the ") + key + " to open");
  }
  return args[key].get<std::string>();
}

class OpenerService final : public shell::HostService {
 public:
  OpenerService(DesktopActions desktop, IsChosenPath chosen)
      : HostService("opener"), desktop_(std::move(desktop)), chosen_(std::move(chosen)) {
    addCommand("open_url", [this](CommandRequest request, Reply reply) {
      reply(openUrl(request.args, request.globalScope));
    });
    addCommand("reveal_item_in_dir",
               [this](CommandRequest request, Reply reply) { reply(reveal(request.args)); });
    addCommand("open_path", [](CommandRequest, Reply reply) {
      reply(fail("the opener command open_path is not supported by this application"));
    });
  }

  std::string pageScript() const override { return linkClickScript(); }

 private:
  // `scope` is the opener's global scope from the application's grants.
  shell::CommandOutcome openUrl(const Json& args, const Json& scope) {
    VORNIK_TRY(const auto url, textArgument(args, "url"));
    // A null "with" counts as absent.
    if (args.contains("with") && !args["with"].is_null()) {
      return fail("opening a URL with a chosen program is not supported by this application");
    }
    // The scope comes from each request, so a null scope opens nothing.
    VORNIK_TRY_VOID(checkUrl(url, urlScopeFrom(scope)));
    VORNIK_TRY_VOID(desktop_.openUrl(url));
    return CommandAnswer(Json(nullptr));
  }

  // Only a path the user chose is revealed; every other path gets the same answer, whether
  // or not it exists, so the page learns nothing about the file system from it.
  shell::CommandOutcome reveal(const Json& args) {
    VORNIK_TRY(const auto path, textArgument(args, "path"));
    const std::filesystem::path item(path);
    // chosen_ sees the path exactly as sent, before normalising, so "/a/./b" is chosen only if
    // that same string was chosen.
    if (path.find('\0') != std::string::npos || !item.is_absolute() || !chosen_(path)) {
      return fail("not allowed to reveal path: " + path);
    }
    // lexically_normal removes "." and ".." segments without touching the disk, so
    // "/tmp/./sheet.pdf" reaches the desktop as "/tmp/sheet.pdf".
    VORNIK_TRY_VOID(desktop_.reveal(item.lexically_normal().string()));
    return CommandAnswer(Json(nullptr));
  }

  DesktopActions desktop_;
  IsChosenPath chosen_;
};

}  // namespace

std::unique_ptr<shell::HostService> makeOpenerService(DesktopActions desktop, IsChosenPath chosen) {
  return std::make_unique<OpenerService>(std::move(desktop), std::move(chosen));
}

std::unique_ptr<shell::HostService> makeOpenerService(IsChosenPath chosen) {
  return makeOpenerService({openWithDefaultHandler, revealInFolder}, std::move(chosen));
}

}  // namespace vornik::services::opener
