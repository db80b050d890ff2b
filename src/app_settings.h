#pragma once

#include "manifest/app_manifest.h"
#include "shell/app_settings.h"

namespace vornik {

// What the shell needs of the manifest: the windows to open at start, the window icon (sized
// for the display when the shell asks), each service's settings and global scope, the command
// check and the front end's files.
shell::AppSettings appSettingsOf(manifest::AppManifest manifest);

}  // namespace vornik
