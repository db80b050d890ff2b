#include "src/run.h"

#include <cstdio>

#include "services/dialog/dialog_service.h"
#include "services/fs/fs_service.h"
#include "services/opener/opener_service.h"
#include "services/process/process_service.h"
#include "services/sql/sql_service.h"
#include "services/updater/updater_service.h"
#include "shell/app_builder.h"
#include "shell/gtk/gtk_app.h"
#include "src/manifest_thread.h"

namespace vornik {

int run(std::vector<std::string> arguments) {
  shell::AppBuilder builder(std::move(arguments));
  // The save dialog admits the chosen path; the file service writes only admitted paths.
  auto fileScope = std::make_shared<services::fs::FsScope>();

  // Registration order is start-up order.
  builder.registerService(services::updater::makeUpdaterService());
  builder.registerService(services::process::makeProcessService());
  builder.registerService(services::dialog::makeDialogService(fileScope));
  builder.registerService(services::fs::makeFsService(fileScope));
  builder.registerService(services::sql::makeSqlService());
  builder.registerService(services::opener::makeOpenerService());

  auto manifest = buildManifestOnThread(shell::frontendFiles());
  if (!manifest) {
    std::fprintf(stderr, "%s\n", manifest.error().c_str());
    return 101;
  }
  return shell::gtk::buildAndRun(std::move(builder), std::move(manifest).value());
}

}  // namespace vornik
