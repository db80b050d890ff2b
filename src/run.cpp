#include "src/run.h"

#include <cstdio>

#include "shell/app_builder.h"
#include "shell/gtk/gtk_app.h"
#include "src/manifest_thread.h"

namespace vornik {

int run(std::vector<std::string> arguments) {
  shell::AppBuilder builder(std::move(arguments));
  // Registration order is start-up order: updater, process, dialog, fs, sql, opener.

  auto manifest = buildManifestOnThread(shell::frontendFiles());
  if (!manifest) {
    std::fprintf(stderr, "%s\n", manifest.error().c_str());
    return 101;
  }
  return shell::gtk::buildAndRun(std::move(builder), std::move(manifest).value());
}

}  // namespace vornik
