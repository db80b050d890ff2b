#include "services/opener/opener_service.h"

#include <filesystem>
#include <system_error>

#include "services/opener/desktop_launch.h"
#include "services/opener/page_script.h"
#include "services/opener/url_scope.h"

namespace vornik::services::opener {

namespace {

using shell::CommandAnswer;
using shell::CommandRequest;
using shell::Json;
using shell::Reply;

Result<std::string> textArgument(const Json& args, const char* key) {
  if (!args.is_object() || !args.contains(key) || !args[key].is_string()) {
    return fail(std::string("missing the ") + key + " to open");
  }
  return args[key].get<std::string>();
}

class OpenerService final : public shell::HostService {
 public:
  explicit OpenerService(DesktopActions desktop)
      : HostService("opener"), desktop_(std::move(desktop)) {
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
    auto url = textArgument(args, "url");
    if (!url) return url.failure();
    if (args.contains("with") && !args["with"].is_null()) {
      return fail("opening a URL with a chosen program is not supported by this application");
    }
    if (auto allowed = checkUrl(*url, urlScopeFrom(scope)); !allowed) return allowed.failure();
    if (auto opened = desktop_.openUrl(*url); !opened) return opened.failure();
    return CommandAnswer(Json(nullptr));
  }

  shell::CommandOutcome reveal(const Json& args) {
    auto path = textArgument(args, "path");
    if (!path) return path.failure();
    const std::filesystem::path item(*path);
    if (path->find('\0') != std::string::npos || !item.is_absolute()) {
      return fail("cannot reveal " + *path + ": the path must be absolute");
    }
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(item, error))) {
      return fail("cannot reveal " + *path + ": " +
                  (error ? error.message()
                         : std::make_error_code(std::errc::no_such_file_or_directory).message()));
    }
    if (auto shown = desktop_.reveal(item.lexically_normal().string()); !shown) {
      return shown.failure();
    }
    return CommandAnswer(Json(nullptr));
  }

  DesktopActions desktop_;
};

}  // namespace

std::unique_ptr<shell::HostService> makeOpenerService(DesktopActions desktop) {
  return std::make_unique<OpenerService>(std::move(desktop));
}

std::unique_ptr<shell::HostService> makeOpenerService() {
  return makeOpenerService({openWithDefaultHandler, revealInFolder});
}

}  // namespace vornik::services::opener
