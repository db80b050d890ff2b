#pragma once

#include <webkit2/webkit2.h>

#include "shell/embedded_files.h"
#include "shell/wire_contract.h"

namespace vornik::shell::gtk {

// The application's own pages, as the command check knows them.
inline constexpr std::string_view kOwnOrigin = kServedOrigin;

// Registers the scheme that serves `files` on the context; `files` must outlive the context.
// No request body is ever read: commands come as script messages (command_messages.h), and a
// POST to the old command addresses is answered with kFetchRefusal.
void registerScheme(WebKitWebContext* context, const EmbeddedFiles* files);

}  // namespace vornik::shell::gtk
