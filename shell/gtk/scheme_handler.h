#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/command_router.h"
#include "shell/embedded_files.h"

namespace vornik::shell::gtk {

// The application's own origin: the scheme the front end is served on.
inline constexpr const char* kScheme = "vornik";
// The application's own pages, as the command check knows them.
inline constexpr std::string_view kOwnOrigin = kServedOrigin;
// Command requests are POSTs to this path prefix followed by the command name.
inline constexpr std::string_view kIpcPrefix = "/.ipc/";

struct SchemeContext {
  const EmbeddedFiles* files = nullptr;
  const CommandRouter* router = nullptr;
  // Label of the window that owns a web view ("main"), or empty when unknown.
  std::function<std::string(WebKitWebView*)> windowLabelOf;
};

// Registers the scheme on the context; `scheme` must outlive the context.
void registerScheme(WebKitWebContext* context, SchemeContext* scheme);

}  // namespace vornik::shell::gtk
