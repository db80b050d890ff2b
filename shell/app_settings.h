#pragma once

// What the shell opens and serves, as plain values. The host's start-up fills them in from
// the application's configuration; the shell knows nothing of where they come from.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/command.h"
#include "shell/command_check.h"
#include "shell/embedded_files.h"
#include "shell/window_settings.h"

namespace vornik::shell {

struct AppSettings {
  std::string productName;              // names the application in start-up errors
  std::string identifier;               // names its per-user folders
  std::string version;                  // the application's version, as the page asks for it
  std::vector<WindowSettings> windows;  // opened in this order
  // The windows' icon at the display's icon size, or none. Called once, on the main thread,
  // after the window system has started: only then is the display's size known.
  std::function<std::optional<RgbaImage>()> windowIcon;
  // Each host service's settings section by service name; a service without one gets null.
  std::map<std::string, Json> serviceSettings;
  // Each service's global scope from the grants, as its commands receive it.
  std::map<std::string, Json> globalScopes;
  std::shared_ptr<const CommandCheck> commandCheck;
  EmbeddedFiles embeddedFiles;
};

}  // namespace vornik::shell
