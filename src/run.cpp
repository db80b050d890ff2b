#include "src/run.h"

#include <csignal>
#include <cstdio>

#include "services/dialog/dialog_service.h"
#include "services/fs/fs_service.h"
#include "services/opener/opener_service.h"
#include "services/process/process_service.h"
#include "services/sql/sql_service.h"
#include "services/updater/updater_service.h"
#include "shell/app_builder.h"
#include "shell/gtk/gtk_app.h"
#include "src/app_settings.h"
#include "src/manifest_thread.h"

namespace vornik {

int run(std::vector<std::string> arguments) {
  // A file-size limit must fail the write that meets it (EFBIG, answered to the page as a
  // write failure) instead of killing the process.
  std::signal(SIGXFSZ, SIG_IGN);
  shell::AppBuilder builder(std::move(arguments));
  // The save dialog admits the chosen path; the file service writes only admitted paths.
  auto fileScope = std::make_shared<services::fs::FsScope>();
  // The file handles the page opens; the resource service's "close" ends them.
  auto fileHandles = std::make_shared<services::fs::FileHandles>();

  // Registration order is start-up order.
  builder.registerService(services::updater::makeUpdaterService());
  builder.registerService(services::process::makeProcessService());
  builder.registerService(services::dialog::makeDialogService(fileScope));
  builder.registerService(services::fs::makeFsService(fileScope, fileHandles));
  builder.registerService(services::sql::makeSqlService());
  builder.registerService(services::opener::makeOpenerService(
      [fileScope](std::string_view path) { return fileScope->check(path).ok(); }));
  builder.registerService(services::fs::makeResourceService(fileHandles));

  auto manifest = buildManifestOnThread(shell::frontendFiles());
  if (!manifest) {
    std::fprintf(stderr, "%s\n", manifest.error().c_str());
    return 101;
  }
  return shell::gtk::buildAndRun(std::move(builder), appSettingsOf(std::move(manifest).value()));
}

}  // namespace vornik
