#pragma once

#include <functional>
#include <optional>
#include <string>

#include "services/dialog/save_request.h"
#include "shell/result.h"

namespace vornik::services::dialog {

// The path the user chose, or nothing when the dialog was cancelled or closed.
using SaveChoice = Result<std::optional<std::string>>;
using SaveDone = std::function<void(SaveChoice)>;

// Shows the platform's save dialog, modal over `parentWindow` (a native window handle, or
// null). Call it on the UI thread; `done` runs exactly once, on the UI thread.
void showSaveDialog(void* parentWindow, const SaveRequest& request, SaveDone done);

}  // namespace vornik::services::dialog
