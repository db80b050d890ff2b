#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/command_router.h"
#include "shell/embedded_files.h"
#include "shell/wire_contract.h"

namespace vornik::shell::gtk {

// The application's own pages, as the command check knows them.
inline constexpr std::string_view kOwnOrigin = kServedOrigin;

struct SchemeContext {
  const EmbeddedFiles* files = nullptr;
  const CommandRouter* router = nullptr;
  // Label of the window that owns a web view ("main"), or empty when unknown.
  std::function<std::string(WebKitWebView*)> windowLabelOf;
};

// Registers the scheme on the context; `scheme` must outlive the context.
void registerScheme(WebKitWebContext* context, SchemeContext* scheme);

}  // namespace vornik::shell::gtk
