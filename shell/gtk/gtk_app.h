#pragma once

#include "shell/app_builder.h"
#include "shell/app_settings.h"

namespace vornik::shell::gtk {

// Builds the application on GTK and WebKitGTK and runs its event loop. Returns only when the
// loop has ended; the result is the process's exit code. Start-up failures are reported on
// the error output and give 101.
int buildAndRun(AppBuilder builder, AppSettings settings);

}  // namespace vornik::shell::gtk
